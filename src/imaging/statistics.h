#pragma once
// The analysis' per-pixel statistics and the rules that turn them into tone, blend and tags.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/image.h"
#include "imaging/measures.h"
#include "imaging/resize.h"

namespace solvane {

// Side of the square the statistics image fits in, and of the transparency working copy.
inline constexpr std::uint32_t STATS_SIDE = 256;
inline constexpr std::uint32_t TRANSPARENCY_SIDE = 512;

// Whether the image has visible transparency: it has an alpha channel and some pixel of its
// nearest-neighbour copy fitted (enlarged or reduced) to 512 has alpha 249 or less.
bool has_visible_transparency(const Image& image);

struct PixelStatistics {
  size_t pixels = 0;                // pixels of the statistics image
  size_t opaque = 0;                // of which alpha is at least 16
  double brightness = 0;            // mean luma, unrounded
  double contrast = 0;              // min(2 * standard deviation, 1), unrounded
  double median = 0;                // luma at position n/2 of the sorted list
  double mean_saturation = 0;       // unrounded
  std::vector<ColorSample> colors;  // never empty
};

// Statistics of an 8-bit RGBA image (the statistics image).
PixelStatistics pixel_statistics(const Image& rgba8);

struct ToneBlend {
  std::string_view tone;
  std::string_view blend;
  std::string_view tag;  // empty for "mid"
};

// The first rule that holds: clear, dark, light, else mid (overlay or soft-light).
ToneBlend decide_tone_blend(bool transparent, size_t opaque, size_t pixels, double median, double mean_saturation);

// Mono when the mean saturation is below 0.08.
bool is_mono(double mean_saturation);

// The automatic tags in insertion order: mono/color, the tone tag, seamless, 8k/4k/2k.
std::vector<std::string_view> automatic_tags(bool mono, std::string_view tone_tag, double seamless,
                                             std::uint32_t longer_side);

// The nine automatic tag words the analysis owns, in deletion order.
inline constexpr std::string_view ANALYSIS_TAGS[] = {"dark-base", "light-base", "transparent", "mono", "color",
                                                     "seamless",  "2k",         "4k",          "8k"};

}  // namespace solvane
