#include "imaging/load_image.h"

#include <algorithm>
#include <cmath>

#include "imaging/converter.h"
#include "imaging/decode_file.h"
#include "imaging/formats.h"
#include "imaging/hdr_mapping.h"
#include "imaging/image_header.h"
#include "imaging/pixels.h"
#include "names/file_name_parts.h"
#include "platform/regular_file.h"

namespace solvane {
namespace {

inline constexpr const char* SINGLE_CHANNEL_EXR =
    "This EXR is a single-channel data map (roughness, depth\u2026), not a color image";

}  // namespace

std::expected<LoadedImage, std::string> load_image(const std::filesystem::path& path) {
  const std::string ext = lower_extension(path);
  // Opened without blocking, so a FIFO or device named like an image is refused at once; the
  // converter is never given one either, since it would wait on it or read it for ever.
  const auto file = open_regular_file(path);
  if (!file && file.error().not_regular) return std::unexpected(file.error().text);
  DecodeResult decoded = std::unexpected(std::string());
  if (const auto format = format_from_extension(ext)) {
    decoded = file ? decode_file(*file, *format) : DecodeResult(std::unexpected(file.error().text));
    if (!decoded) {
      std::string first = std::move(decoded.error());
      decoded = convert_with_imagemagick(path, ext);
      if (!decoded) {
        if (first.find(EXR_NO_RGB) != std::string::npos) return std::unexpected(std::string(SINGLE_CHANNEL_EXR));
        return std::unexpected(std::move(first));
      }
    }
  } else {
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

std::uint64_t expected_decoded_bytes(const std::filesystem::path& path) {
  const std::string ext = lower_extension(path);
  const auto by_extension = format_from_extension(ext);
  if (!by_extension) return MAX_DECODED_BYTES;
  const auto file = open_regular_file(path);
  if (!file || file->size() == 0) return 0;
  const auto format = decoded_format(*file, *by_extension);
  if (!format) return 0;
  const auto header = read_image_header(*file, *format);
  if (!header) return header.error().cut_short ? 0 : MAX_DECODED_BYTES;
  // High-dynamic-range images end as RGBA float whatever layout they decode to.
  const std::uint64_t pixel_bytes = is_high_dynamic_range(ext)
                                        ? static_cast<std::uint64_t>(layout_bytes_per_pixel(PixelLayout::Rgba32F))
                                        : header->min_pixel_bytes;
  const std::uint64_t pixels = std::min(static_cast<std::uint64_t>(header->width) * header->height, MAX_DECODED_BYTES);
  return std::min(pixels * pixel_bytes, MAX_DECODED_BYTES);
}

}  // namespace solvane
