/*
 * Makes the cache's reduced copies: scaled_copy_pixels converts or triangle-resizes an image to
 * 8-bit RGB or RGBA fitted inside max_side, and write_scaled_copy encodes those pixels as PNG or
 * JPEG into a file named from base. save_scaled_copy rejects an image with no pixels, then runs
 * the two in that order.
 */
#include "imaging/scaled_copy.h"

#include <algorithm>
#include <system_error>

#include "imaging/encoders.h"
#include "imaging/file_writer.h"
#include "imaging/pixels.h"
#include "imaging/resize.h"
#include "platform/os_error.h"

namespace solvane {

Image scaled_copy_pixels(const Image& image, std::uint32_t max_side, bool transparent) {
  // An image already within max_side is only converted, never enlarged, because fit_size would
  // scale it up: 300x200 with max_side 512 stays 300x200.
  if (std::max(image.width, image.height) <= max_side) return transparent ? to_rgba8(image) : to_rgb8(image);
  const Size size = fit_size(image.width, image.height, max_side);
  return resize_triangle_u8(image, size.width, size.height, transparent ? 4 : 3);
}

std::expected<std::filesystem::path, std::string> write_scaled_copy(const Image& pixels, bool transparent,
                                                                    const std::filesystem::path& base,
                                                                    std::uint8_t quality) {
  if (base.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(base.parent_path(), ec);
    if (ec) return std::unexpected(os_error_text(ec));
  }
  std::filesystem::path file = base;
  // replace_extension swaps any extension base already has, so "thumbs/ab.x" becomes
  // "thumbs/ab.png".
  file.replace_extension(transparent ? "png" : "jpg");
  auto writer = FileWriter::create(file);
  if (!writer) return std::unexpected(writer.error());
  auto encoded = transparent ? encode_png(pixels, *writer) : encode_jpeg(pixels, quality, *writer);
  if (!encoded) return std::unexpected(encoded.error());
  // An error while finishing the file fails the save even though encoding succeeded.
  if (auto done = writer->finish(); !done) return std::unexpected(done.error());
  return file;
}

std::expected<std::filesystem::path, std::string> save_scaled_copy(const Image& image, std::uint32_t max_side,
                                                                   bool transparent, const std::filesystem::path& base,
                                                                   std::uint8_t quality) {
  // Checked first because fit_size divides max_side by the width and the height.
  if (image.width == 0 || image.height == 0)
    return std::unexpected(std::string("The image has no pixels (zero width or height)"));
  return write_scaled_copy(scaled_copy_pixels(image, max_side, transparent), transparent, base, quality);
}

}  // namespace solvane
