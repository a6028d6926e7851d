#pragma once
// Decoding image files, with the converter fallback and the high-dynamic-range mapping.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "imaging/image.h"

namespace solvane {

struct LoadedImage {
  Image image;
  std::uint8_t bit_depth = 8;  // of the layout the decoder (or the converter's TIFF) delivered
  std::uint8_t channels = 4;
  // The picture's full size in the file; larger than `image` only when LoadOptions allowed
  // the decoder to reduce while decoding.
  std::uint32_t source_width = 0;
  std::uint32_t source_height = 0;
};

struct LoadOptions {
  // When non-zero, a JPEG may be decoded reduced (by DCT scaling) as long as its longer side
  // stays at least this many pixels; other formats always decode at full size.
  std::uint32_t min_side = 0;
};

// The decoded image, or the message text of the failure.
std::expected<LoadedImage, std::string> load_image(const std::filesystem::path& path);
std::expected<LoadedImage, std::string> load_image(const std::filesystem::path& path, const LoadOptions& options);

}  // namespace solvane
