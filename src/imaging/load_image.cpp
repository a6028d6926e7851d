#include "imaging/load_image.h"

#include <algorithm>
#include <cmath>

#include "imaging/converter.h"
#include "imaging/decode_file.h"
#include "imaging/formats.h"
#include "imaging/hdr_mapping.h"
#include "imaging/pixels.h"
#include "names/file_name_parts.h"
#include "platform/regular_file.h"

namespace solvane {
namespace {

inline constexpr const char* SINGLE_CHANNEL_EXR =
    "This EXR is a single-channel data map (roughness, depth\u2026), not a color image";

// The bytes of pixels an image of these dimensions decodes to at the least, at most
// MAX_DECODED_BYTES. High-dynamic-range images end as RGBA float whatever layout they decode to.
std::uint64_t decoded_bytes(const Dimensions& d, const std::string& ext) {
  const std::uint64_t pixel_bytes = is_high_dynamic_range(ext)
                                        ? static_cast<std::uint64_t>(layout_bytes_per_pixel(PixelLayout::Rgba32F))
                                        : d.min_pixel_bytes;
  const std::uint64_t pixels = std::min(static_cast<std::uint64_t>(d.width) * d.height, MAX_DECODED_BYTES);
  return std::min(pixels * pixel_bytes, MAX_DECODED_BYTES);
}

}  // namespace

std::expected<LoadedImage, std::string> load_image(const std::filesystem::path& path,
                                                   const BeforeDecoding& before_decoding) {
  const std::string ext = lower_extension(path);
  // Opened without blocking, so a FIFO or device named like an image is refused at once; the
  // converter is never given one either, since it would wait on it or read it for ever.
  const auto file = open_regular_file(path);
  if (!file && file.error().not_regular) return std::unexpected(file.error().text);
  DecodeResult decoded = std::unexpected(std::string());
  const auto expect = [&](std::uint64_t bytes) {
    if (before_decoding) before_decoding(bytes);
  };
  if (const auto format = format_from_extension(ext)) {
    const auto header_read = [&](const std::optional<Dimensions>& d) {
      expect(d ? decoded_bytes(*d, ext) : MAX_DECODED_BYTES);
    };
    decoded = file ? decode_file(*file, *format, header_read) : DecodeResult(std::unexpected(file.error().text));
    if (!decoded) {
      std::string first = std::move(decoded.error());
      decoded = convert_with_imagemagick(path, ext);
      if (!decoded) {
        if (first.find(EXR_NO_RGB) != std::string::npos) return std::unexpected(std::string(SINGLE_CHANNEL_EXR));
        return std::unexpected(std::move(first));
      }
    }
  } else {
    expect(MAX_DECODED_BYTES);
    decoded = convert_with_imagemagick(path, ext);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
  }

  LoadedImage loaded;
  loaded.bit_depth = static_cast<std::uint8_t>(layout_bit_depth(decoded->layout));
  loaded.channels = static_cast<std::uint8_t>(layout_channels(decoded->layout));
  loaded.image = std::move(*decoded);
  if (is_high_dynamic_range(ext)) map_high_dynamic_range(loaded.image);
  return loaded;
}

}  // namespace solvane
