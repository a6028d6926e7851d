#pragma once
// Colour measures of the analysis: luma, the palette, the seamless-tiling score and the three
// stable orders they use.
#include <cstddef>
#include <string>
#include <vector>

#include "imaging/image.h"

namespace solvane {

// A colour sample: channel bytes divided by 255.0.
struct ColorSample {
  double r = 0;
  double g = 0;
  double b = 0;
};

// Rec. 709 luma, evaluated as (0.2126 r + 0.7152 g) + 0.0722 b.
inline double luma(const ColorSample& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

// The stable orders of the palette (equal keys keep their order).
void sort_by_luma(std::vector<ColorSample>& samples);
// Indices into `counts`, by count descending.
void sort_by_count_descending(std::vector<size_t>& indices, const std::vector<size_t>& counts);

// "#RRGGBB" with upper-case hexadecimal digits.
std::string color_text(int r, int g, int b);

// One to five colour texts, largest cluster first, from a non-empty colour list.
std::vector<std::string> extract_palette(const std::vector<ColorSample>& colors);

// How well opposite edges match, 0 to 1 rounded to three decimals, from any decoded image.
double seamless_score(const Image& image);
// The same from the working image itself: 8-bit RGB or RGBA (alpha ignored) already reduced
// to at most 512 pixels a side.
double seamless_score_of_working(const Image& working);

// x rounded to three decimals, halves away from zero.
double round3(double x);

}  // namespace solvane
