#pragma once
// Decoding image files, with the converter fallback and the high-dynamic-range mapping.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "imaging/image.h"

namespace solvane {

struct LoadedImage {
  Image image;
  std::uint8_t bit_depth = 8;  // of the layout the decoder (or the converter's TIFF) delivered
  std::uint8_t channels = 4;
};

// Told once, before anything is decoded, the bytes of pixels the result will hold as far as the
// file's header tells (the fewest its layout allows: a palette with transparency, for one,
// decodes wider), at most MAX_DECODED_BYTES, the most any image holds; MAX_DECODED_BYTES when
// the size is known only once the converter has run (its formats, or a header only it may
// read). Not called for a file refused before decoding (empty, unreadable, or ending inside
// its header).
using BeforeDecoding = std::function<void(std::uint64_t bytes)>;

// The decoded image, or the message text of the failure.
std::expected<LoadedImage, std::string> load_image(const std::filesystem::path& path,
                                                   const BeforeDecoding& before_decoding = {});

}  // namespace solvane
