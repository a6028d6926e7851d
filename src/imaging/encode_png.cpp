/*
 * Writes an 8-bit RGBA image as PNG through libpng with custom callbacks. PngSink carries the
 * FileWriter and the failure text. on_write forwards libpng's encoded bytes to the writer. Both
 * on_error and a failed write longjmp back to the setjmp in encode_png, which destroys the libpng
 * structures and returns the stored text. Warnings and flush requests are ignored.
 */
#include <png.h>
#include <zlib.h>

#include <csetjmp>

#include "imaging/encoders.h"

namespace solvane {
namespace {

// One instance is registered both as libpng's error pointer and as its io pointer, so every
// callback reaches the same writer and message.
struct PngSink {
  FileWriter* out;
  std::string error;
};

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  // Any text already stored, such as the writer's error from a failed write, is kept rather than
  // overwritten.
  if (sink->error.empty()) sink->error = message ? message : "PNG encoding failed";
  // An error callback must not return to libpng, so control jumps back to encode_png's setjmp.
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// libpng calls this with each piece of encoded output.
void on_write(png_structp png, png_bytep data, size_t size) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if (!sink->out->write(data, size)) {
    // The writer's own error text is kept before jumping, so the caller sees why the file write
    // failed.
    sink->error = sink->out->error();
    png_longjmp(png, 1);
  }
}

void on_flush(png_structp) {}

}  // namespace

std::expected<void, std::string> encode_png(const Image& rgba8, FileWriter& out) {
  if (rgba8.layout != PixelLayout::Rgba8) return std::unexpected(std::string("PNG encoding needs an 8-bit RGBA image"));
  PngSink sink{&out, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
  if (!png) return std::unexpected(std::string("PNG encoder could not start"));
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return std::unexpected(std::string("PNG encoder could not start"));
  }
  // setjmp returns nonzero only when a callback has jumped back here. The structures created above
  // are then destroyed before the failure is returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::unexpected(sink.error.empty() ? std::string("PNG encoding failed") : sink.error);
  }
  // Must come before png_write_info, which already produces output through on_write.
  png_set_write_fn(png, &sink, on_write, on_flush);
  png_set_IHDR(png, info, rgba8.width, rgba8.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // A fast zlib level: cache copies are written once per analysis and read locally.
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  // 4 bytes per pixel with unpadded rows. For example, width 100 gives 400 bytes per row.
  const size_t stride = static_cast<size_t>(rgba8.width) * 4;
  for (std::uint32_t y = 0; y < rgba8.height; ++y)
    png_write_row(png, const_cast<png_bytep>(rgba8.data.data() + stride * y));
  // Writes the trailing chunks; no extra info struct is passed.
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return {};
}

}  // namespace solvane
