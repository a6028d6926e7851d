#include <webp/decode.h>

#include "imaging/decoders.h"
#include "imaging/pixels.h"

namespace solvane {

DecodeResult decode_webp(std::span<const std::uint8_t> data) {
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features);
  if (status != VP8_STATUS_OK) return std::unexpected(std::string("Invalid WebP data (status ") + std::to_string(status) + ")");
  if (features.has_animation) return std::unexpected(std::string("Animated WebP images are not supported"));
  if (features.width <= 0 || features.height <= 0)
    return std::unexpected(std::string("The image has no pixels (zero width or height)"));
  const PixelLayout layout = features.has_alpha ? PixelLayout::Rgba8 : PixelLayout::Rgb8;
  auto img = allocate_image(static_cast<std::uint64_t>(features.width), static_cast<std::uint64_t>(features.height), layout);
  if (!img) return std::unexpected(img.error());
  const int stride = features.width * layout_bytes_per_pixel(layout);
  const uint8_t* ok = features.has_alpha
                          ? WebPDecodeRGBAInto(data.data(), data.size(), img->data.data(), img->data.size(), stride)
                          : WebPDecodeRGBInto(data.data(), data.size(), img->data.data(), img->data.size(), stride);
  if (!ok) return std::unexpected(std::string("WebP image data could not be decoded"));
  return std::move(*img);
}

}  // namespace solvane
