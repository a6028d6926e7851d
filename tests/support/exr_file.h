#pragma once
// Uncompressed scanline OpenEXR files of 32-bit float channels, written directly: for the
// tests and for the import benchmark's corpus. Needs nothing but the standard library.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace solvane::testing {

// Fills `values` with row `y`: pixel after pixel, each pixel's values in the order of `channels`.
using ExrRow = std::function<void(std::uint32_t y, std::span<float> values)>;

// The bytes of a `w`×`h` file with the float channels named `channels` (stored in alphabetical
// order, as the format wants), its rows given by `row`.
std::string exr_file(std::uint32_t w, std::uint32_t h, const std::vector<std::string>& channels, const ExrRow& row);

}  // namespace solvane::testing
