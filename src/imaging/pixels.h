#pragma once
// Conversions of any decoded layout to 8-bit RGB, 8-bit RGBA and RGBA 32-bit float.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "imaging/image.h"

namespace solvane {

// The largest decoded image the loader allocates (512 MiB).
inline constexpr std::uint64_t MAX_DECODED_BYTES = 536870912;
// The text of a decode refused by that limit.
inline constexpr const char* IMAGE_TOO_LARGE = "The image is too large to decode (over 512 MiB of pixels)";

// Bytes of a width x height image in `layout`; 0 when either side is 0.
std::uint64_t image_bytes(std::uint64_t width, std::uint64_t height, PixelLayout layout);
// An image of that size with zeroed pixels, or IMAGE_TOO_LARGE when it would exceed the limit
// (also for a zero side, which no decoder may deliver).
std::expected<Image, std::string> allocate_image(std::uint64_t width, std::uint64_t height, PixelLayout layout);

// 16-bit and float samples as bytes: 16-bit rounds v / 257, float clamps to 0..1 (NaN is 0).
std::uint8_t sample_to_u8(std::uint16_t v);
std::uint8_t sample_to_u8(float v);

// Grey becomes three equal channels; alpha is dropped (nothing is composited).
Image to_rgb8(const Image& image);
// Grey is copied to R, G and B; a missing alpha becomes opaque.
Image to_rgba8(const Image& image);
// 8-bit values times 1/255, 16-bit times 1/65535 (single precision); float stays; missing
// alpha becomes 1.
Image to_rgba32f(const Image& image);

}  // namespace solvane
