/*
 * Decodes the first image of a GIF with giflib, pulling bytes from a FileReader through on_read.
 * Extension records before that image are walked so the last graphics control block's transparent
 * index is known. The image descriptor then gives the frame's position and colour map, and each
 * decoded row is written into an RGBA canvas the size of the logical screen. The function returns
 * after that image, so later records are not read.
 */
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/decoders.h"
#include "imaging/file_reader.h"
#include "imaging/pixels.h"

namespace solvane {
namespace {

// Returns how many bytes the reader gave; a short count at the end of the file lets giflib report
// the error itself.
int on_read(GifFileType* gif, GifByteType* out, int size) {
  if (size <= 0) return 0;
  return static_cast<int>(static_cast<FileReader*>(gif->UserData)->read_some(out, static_cast<size_t>(size)));
}

// Owns the giflib handle so each return after DGifOpen succeeds closes it.
struct GifFile {
  GifFileType* gif = nullptr;
  ~GifFile() {
    int err = 0;
    if (gif) DGifCloseFile(gif, &err);
  }
};

std::string gif_error(int code) {
  const char* text = GifErrorString(code);
  // GifErrorString gives no text for an unknown code, hence the fixed fallback.
  return text ? std::string("GIF: ") + text : std::string("GIF image data could not be decoded");
}

}  // namespace

// The first frame, placed on the logical screen over transparent black, as 8-bit RGBA.
DecodeResult decode_gif(const RegularFile& input) {
  FileReader in(input);
  int err = 0;
  GifFile file;
  file.gif = DGifOpen(&in, on_read, &err);
  if (!file.gif) return std::unexpected(gif_error(err));
  GifFileType* gif = file.gif;

  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
    if (type == TERMINATE_RECORD_TYPE) return std::unexpected(std::string("GIF file holds no image"));
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
      // ext[0] is the block's length; a graphics control block needs four bytes to be converted.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      // The remaining sub-blocks must be consumed, or the next record type would be read from
      // inside this extension.
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(gif) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map) return std::unexpected(std::string("GIF image has no colour map"));
    const int fw = desc.Width, fh = desc.Height;
    if (fw <= 0 || fh <= 0) return std::unexpected(std::string("The image has no pixels (zero width or height)"));
    // A zero screen size falls back to the frame's far edge: Left 10 and width 20 give a canvas 30
    // pixels wide.
    const int sw = gif->SWidth > 0 ? gif->SWidth : desc.Left + fw;
    const int sh = gif->SHeight > 0 ? gif->SHeight : desc.Top + fh;
    auto img = allocate_image(static_cast<std::uint64_t>(sw), static_cast<std::uint64_t>(sh), PixelLayout::Rgba8);
    if (!img) return std::unexpected(img.error());

    std::vector<GifPixelType> line(static_cast<size_t>(fw));
    auto put_row = [&](int row) {
      const int y = desc.Top + row;
      if (y < 0 || y >= sh) return;
      std::uint8_t* out = img->data.data() + static_cast<size_t>(y) * sw * 4;
      for (int x = 0; x < fw; ++x) {
        const int px = desc.Left + x;
        if (px < 0 || px >= sw) continue;
        const int index = line[static_cast<size_t>(x)];
        // A transparent index, or one past the colour map, leaves the canvas pixel as it was
        // allocated.
        if (index == transparent || index >= map->ColorCount) continue;
        const GifColorType c = map->Colors[index];
        std::uint8_t* p = out + static_cast<size_t>(px) * 4;
        p[0] = c.Red;
        p[1] = c.Green;
        p[2] = c.Blue;
        p[3] = 255;
      }
    };
    if (desc.Interlace) {
      // Interlaced rows arrive in four passes; for 10 rows the order is 0, 8, then 4, then 2, 6,
      // then 1, 3, 5, 7, 9, and put_row places each one at its true row.
      static constexpr int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int row = start[pass]; row < fh; row += step[pass]) {
          if (DGifGetLine(gif, line.data(), fw) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
          put_row(row);
        }
    } else {
      for (int row = 0; row < fh; ++row) {
        if (DGifGetLine(gif, line.data(), fw) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
        put_row(row);
      }
    }
    return std::move(*img);
  }
}

}  // namespace solvane
