#pragma once
// Reduced copies in the cache: fit inside max_side x max_side (never enlarged), JPEG or PNG.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "imaging/image.h"

namespace solvane {

// Writes `base`.png (RGBA, when `transparent`) or `base`.jpg (RGB at `quality`), creating the
// parent folder. Returns the written path or the failure's message text.
std::expected<std::filesystem::path, std::string> save_scaled_copy(const Image& image, std::uint32_t max_side,
                                                                   bool transparent, const std::filesystem::path& base,
                                                                   std::uint8_t quality);

// The two halves of save_scaled_copy, so a caller can reuse the reduced pixels.
// The 8-bit RGBA (transparent) or RGB copy, fitted inside max_side.
Image scaled_copy_pixels(const Image& image, std::uint32_t max_side, bool transparent);
// Writes pixels from scaled_copy_pixels as `base`.png or `base`.jpg.
std::expected<std::filesystem::path, std::string> write_scaled_copy(const Image& pixels, bool transparent,
                                                                    const std::filesystem::path& base,
                                                                    std::uint8_t quality);

}  // namespace solvane
