#include <stb/stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "imaging/decoders.h"
#include "imaging/file_reader.h"
#include "imaging/pixels.h"

namespace solvane {
namespace {

std::string stb_error(const char* what) {
  const char* reason = stbi_failure_reason();
  return std::string(what) + (reason ? std::string(": ") + reason : std::string());
}

std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint32_t le16(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

// The byte at `pos`, or -1 past the end.
int byte_at(FileReader& in, std::uint64_t pos) { return in.seek(pos) ? in.byte() : -1; }

// The text for a file whose pixel data ends before the image does.
std::string cut_short(std::string_view format) { return "The " + std::string(format) + " file is cut short"; }

// What is wrong with a BMP before stb_image reads it, or nullopt. Uncompressed and bit-field
// data must hold every row the header announces: stb_image would quietly fill the missing rows,
// so a few hundred bytes could claim hundreds of megabytes of pixels. Run-length, JPEG and PNG
// data have no fixed size (stb_image refuses them; the converter reads them). A compression
// outside the format is refused: stb_image would read one above 0x7FFFFFFF as uncompressed.
std::optional<std::string> bmp_fault(FileReader& in) {
  std::uint8_t d[34];
  in.seek(0);
  const size_t got = in.read_some(d, sizeof d);
  if (got < 26) return std::nullopt;  // stb_image refuses a header this short
  const std::uint64_t size = in.size(), offset = le32(d + 10);
  const std::uint32_t info_size = le32(d + 14);
  std::uint64_t w = 0, h = 0, bpp = 0;
  if (info_size == 12) {  // the OS/2 core header: 16-bit sizes, never compressed
    w = le16(d + 18), h = le16(d + 20), bpp = le16(d + 24);
  } else {
    // The Windows headers stb_image reads; it refuses the others itself.
    if (got < 34 || (info_size != 40 && info_size != 56 && info_size != 108 && info_size != 124)) return std::nullopt;
    const std::uint32_t compression = le32(d + 30);
    if (compression == 1 || compression == 2 || compression == 4 || compression == 5)  // RLE8, RLE4, JPEG, PNG
      return offset >= size ? std::optional(cut_short("BMP")) : std::nullopt;
    if (compression != 0 && compression != 3 && compression != 6) {  // none, bit fields, alpha bit fields
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(compression));
      return "The BMP compression " + std::string(hex) + " isn't supported";
    }
    const std::int64_t sw = static_cast<std::int32_t>(le32(d + 18)), sh = static_cast<std::int32_t>(le32(d + 22));
    w = static_cast<std::uint64_t>(sw < 0 ? -sw : sw), h = static_cast<std::uint64_t>(sh < 0 ? -sh : sh);
    bpp = le16(d + 28);
  }
  // Rows of whole 32-bit words; compared by division, so no header's sizes can overflow it.
  const std::uint64_t stride = (w * bpp + 31) / 32 * 4;
  const bool cut = offset > size || (h > 0 && stride > (size - offset) / h);
  return cut ? std::optional(cut_short("BMP")) : std::nullopt;
}

// Like BMP, stb_image fills a TGA's missing pixels with black. Uncompressed data must hold
// every pixel; run-length packets are walked until they cover the image or the file ends.
bool tga_truncated(FileReader& in) {
  std::uint8_t d[18];
  if (!in.seek(0) || !in.read(d, sizeof d)) return false;
  const std::uint64_t size = in.size();
  const std::uint64_t type = d[2];
  const std::uint64_t palette_bytes = d[1] == 1 ? le16(d + 5) * ((d[7] + 7u) / 8u) : 0;
  const std::uint64_t start = 18 + d[0] + palette_bytes;
  const std::uint64_t pixels = static_cast<std::uint64_t>(le16(d + 12)) * le16(d + 14);
  const std::uint64_t px = (d[16] + 7u) / 8u;
  if (px == 0) return false;
  if (type >= 1 && type <= 3) return start + pixels * px > size;
  if (type < 9 || type > 11) return false;
  std::uint64_t pos = start, covered = 0;
  while (covered < pixels) {
    const int packet = byte_at(in, pos++);
    if (packet < 0) return true;
    const std::uint64_t count = (packet & 127u) + 1u;
    pos += (packet & 128u) ? px : count * px;
    covered += count;
  }
  return pos > size;
}

// Where the first line after the header's blank line ends (the resolution line), searched in
// the first 64 KiB; nullopt when there is none.
std::optional<std::uint64_t> hdr_pixels_start(FileReader& in) {
  constexpr std::uint64_t LIMIT = 1 << 16;
  in.seek(0);
  bool blank = false;
  for (int previous = -1, c = in.byte(); c >= 0 && in.position() <= LIMIT; previous = c, c = in.byte()) {
    if (c != '\n') continue;
    if (blank) return in.position();
    blank = previous == '\n';
  }
  return std::nullopt;
}

// Whether the Radiance pixel data ends before w x h pixels are complete. stb_image fills
// missing flat pixels with black and, worse, never returns from a run-length scanline cut
// short, so the scanlines are walked here the way it reads them. Data that is corrupt in
// other ways is left to stb_image, which reports it.
bool hdr_truncated(FileReader& in, std::uint64_t w, std::uint64_t h) {
  const auto start = hdr_pixels_start(in);
  if (!start) return false;
  std::uint64_t pos = *start;
  const std::uint64_t size = in.size();
  for (std::uint64_t row = 0; row < h; ++row) {
    const std::uint64_t flat_rest = 4 * w * (h - row);  // the rest of the image stored flat
    if (w < 8 || w >= 32768) return pos + flat_rest > size;
    std::uint8_t d[4];
    if (pos + 4 > size || !in.seek(pos) || !in.read(d, 4)) return true;
    if (d[0] != 2 || d[1] != 2 || (d[2] & 0x80) != 0) return pos + flat_rest > size;
    if (((static_cast<std::uint64_t>(d[2]) << 8) | d[3]) != w) return false;
    pos += 4;
    for (int channel = 0; channel < 4; ++channel) {
      for (std::uint64_t x = 0; x < w;) {
        const int c = byte_at(in, pos++);
        if (c < 0) return true;
        std::uint64_t count = static_cast<std::uint64_t>(c);
        if (count > 128) {
          count -= 128;
          if (count > w - x) return false;
          pos += 1;
        } else {
          if (count > w - x) return false;
          pos += count;
        }
        x += count;
      }
    }
    if (pos > size) return true;
  }
  return false;
}

// stb_image reads through these from the reader; a skip past the end leaves it at the end.
int on_read(void* user, char* data, int size) {
  return size <= 0 ? 0 : static_cast<int>(static_cast<FileReader*>(user)->read_some(data, static_cast<size_t>(size)));
}
void on_skip(void* user, int n) {
  auto* in = static_cast<FileReader*>(user);
  if (!in->skip(n)) in->seek(in->size());
}
int on_eof(void* user) { return static_cast<FileReader*>(user)->at_end() ? 1 : 0; }
constexpr stbi_io_callbacks CALLBACKS{on_read, on_skip, on_eof};

// The callbacks, the reader at the start of the file.
const stbi_io_callbacks* from_start(FileReader& in) {
  in.seek(0);
  return &CALLBACKS;
}

}  // namespace

DecodeResult decode_stb(const RegularFile& file, ImageFormat format) {
  const char* name = format == ImageFormat::Bmp ? "BMP" : format == ImageFormat::Tga ? "TGA" : "HDR";
  FileReader in(file);
  if (format == ImageFormat::Bmp)
    if (auto fault = bmp_fault(in)) return std::unexpected(std::move(*fault));
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_callbacks(from_start(in), &in, &w, &h, &comp)) return std::unexpected(stb_error(name));
  if (w <= 0 || h <= 0) return std::unexpected(std::string("The image has no pixels (zero width or height)"));
  if (format == ImageFormat::Tga && tga_truncated(in)) return std::unexpected(cut_short("TGA"));
  if (format == ImageFormat::Hdr && hdr_truncated(in, static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h)))
    return std::unexpected(cut_short("Radiance HDR"));
  const bool hdr = stbi_is_hdr_from_callbacks(from_start(in), &in) != 0;
  if (hdr != (format == ImageFormat::Hdr)) return std::unexpected(std::string(name) + ": not a " + name + " file");

  if (hdr) {
    if (image_bytes(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), PixelLayout::Rgb32F) >
        MAX_DECODED_BYTES)
      return std::unexpected(std::string(IMAGE_TOO_LARGE));
    int got = 0;
    float* px = stbi_loadf_from_callbacks(from_start(in), &in, &w, &h, &got, 3);
    if (!px) return std::unexpected(stb_error(name));
    auto img = allocate_image(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), PixelLayout::Rgb32F);
    if (img) std::memcpy(img->data.data(), px, img->data.size());
    stbi_image_free(px);
    if (!img) return std::unexpected(img.error());
    return std::move(*img);
  }

  if (comp < 1 || comp > 4) comp = 4;
  static constexpr PixelLayout layouts[] = {PixelLayout::L8, PixelLayout::LA8, PixelLayout::Rgb8, PixelLayout::Rgba8};
  const PixelLayout layout = layouts[comp - 1];
  if (image_bytes(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), layout) > MAX_DECODED_BYTES)
    return std::unexpected(std::string(IMAGE_TOO_LARGE));
  int got = 0;
  stbi_uc* px = stbi_load_from_callbacks(from_start(in), &in, &w, &h, &got, comp);
  if (!px) return std::unexpected(stb_error(name));
  auto img = allocate_image(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), layout);
  if (img) std::memcpy(img->data.data(), px, img->data.size());
  stbi_image_free(px);
  if (!img) return std::unexpected(img.error());
  return std::move(*img);
}

}  // namespace solvane
