/*
 * Sorts and rounding for the palette and scores: both sorts are stable, so samples of equal luma
 * or clusters of equal count keep their input order, and round3 scales by 1000 around std::round.
 */
#include <algorithm>
#include <cmath>

#include "imaging/measures.h"

namespace solvane {

void sort_by_luma(std::vector<ColorSample>& samples) {
  std::stable_sort(samples.begin(), samples.end(),
                   [](const ColorSample& a, const ColorSample& b) { return luma(a) < luma(b); });
}

void sort_by_count_descending(std::vector<size_t>& indices, const std::vector<size_t>& counts) {
  std::stable_sort(indices.begin(), indices.end(), [&](size_t a, size_t b) { return counts[a] > counts[b]; });
}

double round3(double x) { return std::round(x * 1000.0) / 1000.0; }

}  // namespace solvane
