#pragma once
// Writes the corpus' OpenEXR files: uncompressed scanline RGB float images of a sky gradient
// with bright clouds (values above 1, as real high-dynamic-range captures have).
#include <cstdint>
#include <filesystem>

namespace solvane::bench {

bool write_sky_exr(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height, unsigned seed);

}  // namespace solvane::bench
