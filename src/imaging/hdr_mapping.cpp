/*
 * Converts an image to RGBA float if needed, then raises each colour sample to HDR_EXPONENT in
 * place, clamped to the range 0 to 1.
 */
#include "imaging/hdr_mapping.h"

#include <cmath>

#include "imaging/pixels.h"

namespace solvane {

void map_high_dynamic_range(Image& image) {
  if (image.layout != PixelLayout::Rgba32F) image = to_rgba32f(image);
  auto* px = reinterpret_cast<float*>(image.data.data());
  const size_t n = static_cast<size_t>(image.width) * image.height;
  for (size_t i = 0; i < n; ++i, px += 4) {
    for (int c = 0; c < 3; ++c) {
      // Negative values and NaN become 0 before pow, so pow never gets a negative base.
      const float v = px[c] > 0.0f ? px[c] : 0.0f;  // NaN fails the comparison too
      const float m = std::pow(v, HDR_EXPONENT);
      // For example, 0.5 maps to about 0.73, and 4.0 maps to about 1.88, which is clamped to 1.
      px[c] = m < 1.0f ? m : 1.0f;
    }
  }
}

}  // namespace solvane
