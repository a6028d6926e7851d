/*
 * Scores from 0 to 1 how well an image tiles. The image is brought to 8-bit RGB within 512 per
 * side, then the differences across its wrap-around seams are compared with the differences across
 * three interior lines in each direction. A side under 8 pixels scores 0.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imaging/measures.h"
#include "imaging/pixels.h"
#include "imaging/resize.h"

namespace solvane {

namespace {
constexpr std::uint32_t WORKING_SIDE = 512;
constexpr std::uint32_t MIN_SIDE = 8;
}  // namespace

double seamless_score_of_working(const Image& working) {
  const std::uint32_t w = working.width, h = working.height;
  if (w < MIN_SIDE || h < MIN_SIDE) return 0.0;
  const size_t ch = static_cast<size_t>(layout_channels(working.layout));
  const std::uint8_t* px = working.data.data();
  auto at = [&](std::uint32_t x, std::uint32_t y) { return px + (static_cast<size_t>(y) * w + x) * ch; };
  auto d = [](const std::uint8_t* p, const std::uint8_t* q) {
    // Mean absolute difference of the first three channels, 0..255.
    return static_cast<double>(std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2])) / 3.0;
  };
  // Interior lines at a quarter, half and three quarters; each pair is divided by 3, so the
  // interior sum is the average of three lines and matches the single seam in weight. With width
  // 8, c is 6 and c + 1 is 7, still inside.
  const std::uint32_t a = w / 4, b = w / 2, c = 3 * w / 4;
  const std::uint32_t a2 = h / 4, b2 = h / 2, c2 = 3 * h / 4;
  double edges = 0, interior = 0;
  for (std::uint32_t y = 0; y < h; ++y) {
    edges += d(at(0, y), at(w - 1, y));
    interior += d(at(a, y), at(a + 1, y)) / 3.0;
    interior += d(at(b, y), at(b + 1, y)) / 3.0;
    interior += d(at(c, y), at(c + 1, y)) / 3.0;
  }
  for (std::uint32_t x = 0; x < w; ++x) {
    edges += d(at(x, 0), at(x, h - 1));
    interior += d(at(x, a2), at(x, a2 + 1)) / 3.0;
    interior += d(at(x, b2), at(x, b2 + 1)) / 3.0;
    interior += d(at(x, c2), at(x, c2 + 1)) / 3.0;
  }
  // Adding 1 keeps a flat image, whose interior sum is 0, from dividing by zero.
  const double ratio = edges / (interior + 1.0);
  // Score is 1 - (ratio - 1.2) / 2, clamped: a ratio of 1.2 or less gives 1, 2.2 gives 0.5, 3.2 or
  // more gives 0.
  const double score = std::clamp((ratio + (-1.2)) * (-0.5) + 1.0, 0.0, 1.0);
  return round3(score);
}

double seamless_score(const Image& image) {
  if (image.width == 0 || image.height == 0) return 0.0;
  // Images within 512 per side are converted without resampling.
  if (std::max(image.width, image.height) > WORKING_SIDE) {
    const Size size = fit_size(image.width, image.height, WORKING_SIDE);
    return seamless_score_of_working(resize_triangle_u8(image, size.width, size.height, 3));
  }
  return seamless_score_of_working(to_rgb8(image));
}

}  // namespace solvane
