/*
 * Finds the dominant colours of a colour list by k-means over an even subsample, seeded from
 * samples in luma order. It then drops any cluster whose colour lies close to a larger one and
 * formats the rest as hex text, largest first.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "imaging/measures.h"

namespace solvane {

std::string color_text(int r, int g, int b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", r, g, b);
  return buf;
}

namespace {

constexpr int K = 5;
constexpr int ITERATIONS = 10;
constexpr int NEAR_DUPLICATE = 18;

// Rounds to the nearest byte and clamps, so the texts built here keep two hex digits per channel.
int channel_byte(double v) { return static_cast<int>(std::clamp(std::round(v * 255.0), 0.0, 255.0)); }

}  // namespace

std::vector<std::string> extract_palette(const std::vector<ColorSample>& colors) {
  if (colors.empty()) return {color_text(0, 0, 0)};
  const size_t n = colors.size();
  // Every step-th colour is kept: n = 10000 gives step 2 and 5000 samples, as reserved by (n - 1)
  // / step + 1; below 8192 colours all are kept.
  const size_t step = std::max<size_t>(1, n / 4096);
  std::vector<ColorSample> samples;
  samples.reserve((n - 1) / step + 1);
  for (size_t i = 0; i < n; i += step) samples.push_back(colors[i]);
  const size_t m = samples.size();

  std::vector<ColorSample> sorted = samples;
  if (m > 1) sort_by_luma(sorted);
  std::array<ColorSample, K> centers;
  // Seeds sit at 10, 30, 50, 70 and 90 percent of the luma order, the middle one taken as m / 2:
  // with m = 5000 they are samples 500, 1500, 2500, 3500 and 4500, and with m = 1 all five are the
  // same sample.
  const double fractions[K] = {0.1, 0.3, 0.0, 0.7, 0.9};
  for (int k = 0; k < K; ++k) {
    const size_t pos = k == 2 ? m / 2 : static_cast<size_t>(static_cast<double>(m) * fractions[k]);
    centers[static_cast<size_t>(k)] = sorted[pos % m];
  }

  std::vector<size_t> counts(K, 0);
  for (int iter = 0; iter < ITERATIONS; ++iter) {
    std::array<ColorSample, K> sums{};
    std::fill(counts.begin(), counts.end(), 0);
    for (const ColorSample& s : samples) {
      size_t best = 0;
      double best_d = 0;
      for (size_t k = 0; k < K; ++k) {
        const double dr = s.r - centers[k].r, dg = s.g - centers[k].g, db = s.b - centers[k].b;
        const double d = (dr * dr + dg * dg) + db * db;
        // The strict < sends a tie to the lower cluster index.
        if (k == 0 || d < best_d) {
          best = k;
          best_d = d;
        }
      }
      sums[best].r += s.r;
      sums[best].g += s.g;
      sums[best].b += s.b;
      counts[best] += 1;
    }
    for (size_t k = 0; k < K; ++k) {
      // An empty cluster keeps its previous centre.
      if (counts[k] == 0) continue;
      const double c = static_cast<double>(counts[k]);
      centers[k] = {sums[k].r / c, sums[k].g / c, sums[k].b / c};
    }
  }

  // Clusters are ranked by the counts of the last assignment pass, and those left empty are not
  // reported.
  std::vector<size_t> order;
  for (size_t k = 0; k < K; ++k)
    if (counts[k] > 0) order.push_back(k);
  sort_by_count_descending(order, counts);

  std::vector<std::array<int, 3>> kept;
  std::vector<std::string> result;
  for (size_t k : order) {
    const std::array<int, 3> c{channel_byte(centers[k].r), channel_byte(centers[k].g), channel_byte(centers[k].b)};
    // A centre whose summed byte difference from an already kept, larger cluster is under 18 is
    // dropped: (100,100,100) against (105,110,100) differs by 15.
    const bool near = std::any_of(kept.begin(), kept.end(), [&](const std::array<int, 3>& o) {
      return std::abs(c[0] - o[0]) + std::abs(c[1] - o[1]) + std::abs(c[2] - o[2]) < NEAR_DUPLICATE;
    });
    if (near) continue;
    kept.push_back(c);
    result.push_back(color_text(c[0], c[1], c[2]));
  }
  return result;
}

}  // namespace solvane
