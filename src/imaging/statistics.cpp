/*
 * Computes the analysis's image measures and turns them into labels. has_visible_transparency
 * inspects alpha on a copy fitted to 512; pixel_statistics derives brightness, contrast, median
 * luma and mean saturation from the pixels of an 8-bit RGBA image whose alpha is at least 16;
 * decide_tone_blend, is_mono and automatic_tags map those numbers to a tone, a blend mode and tag
 * words by fixed thresholds.
 */
#include "imaging/statistics.h"

#include <algorithm>
#include <cmath>

#include "imaging/pixels.h"

namespace solvane {

bool has_visible_transparency(const Image& image) {
  if (!layout_has_alpha(image.layout) || image.width == 0 || image.height == 0) return false;
  const Size size = fit_size(image.width, image.height, TRANSPARENCY_SIDE);
  // Nearest-neighbour takes each output's alpha from one source pixel without blending neighbours;
  // when reducing, a transparent pixel between the picked ones is not seen.
  const Image copy = size == Size{image.width, image.height} ? to_rgba8(image)
                                                             : resize_nearest_u8(image, size.width, size.height, 4);
  // Starting at 3 and stepping by 4 visits only the alpha bytes.
  for (size_t i = 3; i < copy.data.size(); i += 4)
    if (copy.data[i] <= 249) return true;
  return false;
}

PixelStatistics pixel_statistics(const Image& rgba8) {
  PixelStatistics st;
  const size_t n_px = static_cast<size_t>(rgba8.width) * rgba8.height;
  std::vector<double> lumas;
  lumas.reserve(n_px);
  st.colors.reserve(n_px);
  double saturation_sum = 0;
  const std::uint8_t* p = rgba8.data.data();
  for (size_t i = 0; i < n_px; ++i, p += 4) {
    ++st.pixels;
    // Nearly clear pixels still count in pixels but enter no statistic.
    if (p[3] < 16) continue;
    ++st.opaque;
    const ColorSample c{p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
    lumas.push_back(luma(c));
    const double mx = std::max({c.r, c.g, c.b});
    // Saturation is (max - min) / max; near-black colours count 0. For (0.5, 0.25, 0.25) it is
    // 0.5.
    saturation_sum += mx > 0.02 ? (mx - std::min({c.r, c.g, c.b})) / mx : 0.0;
    st.colors.push_back(c);
  }
  // With no opaque pixel, one luma of 0 and one black colour make n 1, so the divisions below work
  // and colors is not empty.
  if (st.opaque == 0) {
    lumas.assign(1, 0.0);
    st.colors.assign(1, ColorSample{0, 0, 0});
  }
  const double n = static_cast<double>(lumas.size());
  double sum = 0;
  for (double l : lumas) sum += l;
  const double mean = sum / n;
  double squares = 0;
  for (double l : lumas) squares += (l - mean) * (l - mean);
  const double variance = squares / n;
  st.brightness = mean;
  // Lumas half 0 and half 1 give a deviation of 0.5, hence contrast 1.
  st.contrast = std::min(2.0 * std::sqrt(variance), 1.0);
  // The element at n/2 of the ascending order; equal values cannot be told apart, so a
  // selection gives the same value as a full sort.
  const auto middle = lumas.begin() + static_cast<std::ptrdiff_t>(lumas.size() / 2);
  std::nth_element(lumas.begin(), middle, lumas.end());
  st.median = *middle;
  st.mean_saturation = saturation_sum / n;
  return st;
}

ToneBlend decide_tone_blend(bool transparent, size_t opaque, size_t pixels, double median, double mean_saturation) {
  // With 1000 pixels, 849 opaque gives "clear" and 850 does not.
  if (transparent && static_cast<double>(opaque) < 0.85 * static_cast<double>(pixels))
    return {"clear", "normal", "transparent"};
  if (median < 0.22) return {"dark", "screen", "dark-base"};
  if (median > 0.78) return {"light", "multiply", "light-base"};
  return {"mid", mean_saturation < 0.08 ? "overlay" : "soft-light", ""};
}

bool is_mono(double mean_saturation) { return mean_saturation < 0.08; }

std::vector<std::string_view> automatic_tags(bool mono, std::string_view tone_tag, double seamless,
                                             std::uint32_t longer_side) {
  std::vector<std::string_view> tags{mono ? "mono" : "color"};
  if (!tone_tag.empty()) tags.push_back(tone_tag);
  if (seamless >= 0.6) tags.push_back("seamless");
  // Only the longer side counts: 3840 to 7679 gives "4k".
  if (longer_side >= 7680) tags.push_back("8k");
  else if (longer_side >= 3840) tags.push_back("4k");
  else if (longer_side >= 1920) tags.push_back("2k");
  return tags;
}

}  // namespace solvane
