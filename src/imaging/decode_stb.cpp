#include <stb/stb_image.h>

#include <cstring>
#include <limits>

#include "imaging/decoders.h"
#include "imaging/pixels.h"

namespace solvane {
namespace {

std::string stb_error(const char* what) {
  const char* reason = stbi_failure_reason();
  return std::string(what) + (reason ? std::string(": ") + reason : std::string());
}

}  // namespace

DecodeResult decode_stb(std::span<const std::uint8_t> data, ImageFormat format) {
  const char* name = format == ImageFormat::Bmp ? "BMP" : format == ImageFormat::Tga ? "TGA" : "HDR";
  if (data.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    return std::unexpected(std::string(name) + ": file too large");
  const auto* bytes = reinterpret_cast<const stbi_uc*>(data.data());
  const int len = static_cast<int>(data.size());
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(bytes, len, &w, &h, &comp)) return std::unexpected(stb_error(name));
  if (w <= 0 || h <= 0) return std::unexpected(std::string("The image has no pixels (zero width or height)"));
  const bool hdr = stbi_is_hdr_from_memory(bytes, len) != 0;
  if (hdr != (format == ImageFormat::Hdr)) return std::unexpected(std::string(name) + ": not a " + name + " file");

  if (hdr) {
    if (image_bytes(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), PixelLayout::Rgb32F) > MAX_DECODED_BYTES)
      return std::unexpected(std::string(IMAGE_TOO_LARGE));
    int got = 0;
    float* px = stbi_loadf_from_memory(bytes, len, &w, &h, &got, 3);
    if (!px) return std::unexpected(stb_error(name));
    auto img = allocate_image(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), PixelLayout::Rgb32F);
    if (img) std::memcpy(img->data.data(), px, img->data.size());
    stbi_image_free(px);
    if (!img) return std::unexpected(img.error());
    return std::move(*img);
  }

  if (comp < 1 || comp > 4) comp = 4;
  static constexpr PixelLayout layouts[] = {PixelLayout::L8, PixelLayout::LA8, PixelLayout::Rgb8, PixelLayout::Rgba8};
  const PixelLayout layout = layouts[comp - 1];
  if (image_bytes(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), layout) > MAX_DECODED_BYTES)
    return std::unexpected(std::string(IMAGE_TOO_LARGE));
  int got = 0;
  stbi_uc* px = stbi_load_from_memory(bytes, len, &w, &h, &got, comp);
  if (!px) return std::unexpected(stb_error(name));
  auto img = allocate_image(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), layout);
  if (img) std::memcpy(img->data.data(), px, img->data.size());
  stbi_image_free(px);
  if (!img) return std::unexpected(img.error());
  return std::move(*img);
}

}  // namespace solvane
