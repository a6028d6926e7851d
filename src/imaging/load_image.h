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

// The bytes of pixels load_image's result will hold, as far as the file's header tells before
// anything is decoded (the fewest its layout allows: a palette with transparency, for one,
// decodes wider), at most MAX_DECODED_BYTES, the most any image holds. 0 for a file refused
// before decoding (empty, unreadable, or ending inside its header); MAX_DECODED_BYTES when the
// size is known only once the converter has run (its formats, or a header only it may read).
std::uint64_t expected_decoded_bytes(const std::filesystem::path& path);

}  // namespace solvane
