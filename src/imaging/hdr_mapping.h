#pragma once
// Display values for high-dynamic-range images.
#include "imaging/image.h"

namespace solvane {

// The exponent applied to colour values: the single-precision value nearest 1/2.2.
inline constexpr float HDR_EXPONENT = static_cast<float>(1.0 / 2.2);

// Turns the image into RGBA 32-bit float (as to_rgba32f) and maps every R, G and B to
// min(max(c, 0)^HDR_EXPONENT, 1) in single precision; NaN becomes 0. Alpha is unchanged.
void map_high_dynamic_range(Image& image);

}  // namespace solvane
