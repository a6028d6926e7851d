#pragma once
// A decoded raster image in one of the ten layouts the loader produces.
#include <cstdint>
#include <vector>

namespace solvane {

enum class PixelLayout : std::uint8_t {
  L8,
  LA8,
  Rgb8,
  Rgba8,  // 8-bit luminance, luminance+alpha, RGB, RGBA
  L16,
  LA16,
  Rgb16,
  Rgba16,  // 16-bit, native-endian std::uint16_t samples
  Rgb32F,
  Rgba32F,  // 32-bit float samples
};

int layout_channels(PixelLayout layout);   // 1 to 4
int layout_bit_depth(PixelLayout layout);  // 8, 16 or 32
bool layout_has_alpha(PixelLayout layout);
int layout_bytes_per_pixel(PixelLayout layout);

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelLayout layout = PixelLayout::Rgba8;
  // Rows top to bottom, no padding: width * height * layout_bytes_per_pixel(layout) bytes.
  std::vector<std::uint8_t> data;
};

}  // namespace solvane
