#pragma once
// Fitting an image inside a square, and resampling it with the triangle or nearest filter.
#include <cstdint>

#include "imaging/image.h"

namespace solvane {

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

// The size that fits inside max_side x max_side with the aspect ratio kept:
// r = min(max_side/W, max_side/H), each side W*r and H*r rounded half away from zero, at least 1.
// Scales up as well as down; callers decide whether to enlarge.
Size fit_size(std::uint32_t width, std::uint32_t height, std::uint32_t max_side);

// A triangle (linear) filtered copy at width x height, converted on the way to 8-bit RGB
// (out_channels 3: alpha dropped, grey spread to three channels) or 8-bit RGBA (4).
Image resize_triangle_u8(const Image& src, std::uint32_t width, std::uint32_t height, int out_channels);

// A nearest-neighbour copy at width x height in 8-bit RGB or RGBA, as above.
Image resize_nearest_u8(const Image& src, std::uint32_t width, std::uint32_t height, int out_channels);

}  // namespace solvane
