/*
 * Decodes a PNG with libpng, reading from a FileReader. Transforms expand the input to 8- or
 * 16-bit grey, grey-alpha, RGB or RGBA, which layout_for maps to a PixelLayout. The rows are
 * decoded straight into the image buffer. libpng errors longjmp back into read_png, and PngSource
 * keeps the first message for decode_png to return.
 */
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "imaging/decoders.h"
#include "imaging/file_reader.h"
#include "imaging/pixels.h"

namespace solvane {
namespace {

struct PngSource {
  FileReader& in;
  std::string error;
};

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  auto* src = static_cast<PngSource*>(png_get_error_ptr(png));
  // Only the first message is kept, so a later error cannot replace the cause.
  if (src->error.empty()) src->error = message ? message : "PNG decoding failed";
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, size_t size) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  // libpng needs exactly `size` bytes; a short read becomes a libpng error.
  if (!src->in.read(out, size)) png_error(png, "Unexpected end of PNG data");
}

PixelLayout layout_for(int channels, int depth) {
  static constexpr PixelLayout eight[] = {PixelLayout::L8, PixelLayout::LA8, PixelLayout::Rgb8, PixelLayout::Rgba8};
  static constexpr PixelLayout sixteen[] = {PixelLayout::L16, PixelLayout::LA16, PixelLayout::Rgb16,
                                            PixelLayout::Rgba16};
  // channels must be 1 to 4; read_png checks this before calling.
  return depth == 16 ? sixteen[channels - 1] : eight[channels - 1];
}

// Everything between setjmp and the end lives here, so no object with a destructor is
// skipped by the error jump except those owned by the caller.
bool read_png(png_structp png, png_infop info, PngSource& src, Image& out, std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &src, on_read);
  png_read_info(png, info);
  const int depth_in = png_get_bit_depth(png, info);
  // Palettes become RGB(A), low-bit grey becomes 8-bit, tRNS becomes an alpha channel.
  png_set_expand(png);
  if (depth_in == 16) png_set_swap(png);  // native-endian 16-bit samples
  png_set_interlace_handling(png);
  // Must follow the transforms so that the channels and depth read below are those after
  // expansion: an 8-bit palette with tRNS reads as 4 channels of depth 8.
  png_read_update_info(png, info);

  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  const int channels = png_get_channels(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (channels < 1 || channels > 4 || (depth != 8 && depth != 16)) png_error(png, "Unsupported PNG layout");
  {
    auto img = allocate_image(w, h, layout_for(channels, depth));
    if (!img) {
      src.error = img.error();
      return false;
    }
    out = std::move(*img);
  }
  const size_t stride = static_cast<size_t>(w) * static_cast<size_t>(layout_bytes_per_pixel(out.layout));
  // Guards the row pointers: each row libpng writes must fit its slice of the buffer.
  if (png_get_rowbytes(png, info) != stride) png_error(png, "Unexpected PNG row size");
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = out.data.data() + stride * y;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

DecodeResult decode_png(const RegularFile& file) {
  FileReader in(file);
  PngSource src{in, {}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, on_error, on_warning);
  if (!png) return std::unexpected(std::string("PNG decoder could not start"));
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return std::unexpected(std::string("PNG decoder could not start"));
  }
  Image image;
  std::vector<png_bytep> rows;
  const bool ok = read_png(png, info, src, image, rows);
  // Runs on success and failure alike, once read_png has returned.
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) return std::unexpected(src.error.empty() ? std::string("PNG decoding failed") : src.error);
  return image;
}

}  // namespace solvane
