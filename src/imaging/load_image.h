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
};

// The decoded image, or the message text of the failure.
std::expected<LoadedImage, std::string> load_image(const std::filesystem::path& path);

}  // namespace solvane
