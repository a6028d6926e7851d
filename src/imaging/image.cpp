/*
 * Derives channel count, bit depth, alpha and bytes per pixel from a PixelLayout. The last two are
 * computed from the first two.
 */
#include "imaging/image.h"

namespace solvane {

int layout_channels(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::L8:
    case PixelLayout::L16: return 1;
    case PixelLayout::LA8:
    case PixelLayout::LA16: return 2;
    case PixelLayout::Rgb8:
    case PixelLayout::Rgb16:
    case PixelLayout::Rgb32F: return 3;
    case PixelLayout::Rgba8:
    case PixelLayout::Rgba16:
    case PixelLayout::Rgba32F: return 4;
  }
  // Reached only for a value outside the named enumerators, since the switch covers all ten
  // layouts.
  return 4;
}

int layout_bit_depth(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::L8:
    case PixelLayout::LA8:
    case PixelLayout::Rgb8:
    case PixelLayout::Rgba8: return 8;
    case PixelLayout::L16:
    case PixelLayout::LA16:
    case PixelLayout::Rgb16:
    case PixelLayout::Rgba16: return 16;
    case PixelLayout::Rgb32F:
    case PixelLayout::Rgba32F: return 32;
  }
  return 8;
}

bool layout_has_alpha(PixelLayout layout) {
  const int c = layout_channels(layout);
  // The layouts with alpha are exactly those with 2 or 4 channels: LA8, LA16, Rgba8, Rgba16 and
  // Rgba32F.
  return c == 2 || c == 4;
}

// For example, Rgb16 gives 3 * 16 / 8 = 6, and Rgba32F gives 4 * 32 / 8 = 16.
int layout_bytes_per_pixel(PixelLayout layout) { return layout_channels(layout) * layout_bit_depth(layout) / 8; }

}  // namespace solvane
