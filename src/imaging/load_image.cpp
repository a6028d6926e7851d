#include "imaging/load_image.h"

#include <cmath>

#include "imaging/converter.h"
#include "imaging/decoders.h"
#include "imaging/hdr_mapping.h"
#include "imaging/read_file.h"
#include "import/supported_image.h"

namespace solvane {
namespace {

inline constexpr const char* SINGLE_CHANNEL_EXR =
    "This EXR is a single-channel data map (roughness, depth\u2026), not a color image";

DecodeResult decode_file(const std::filesystem::path& path, ImageFormat by_extension) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::unexpected(bytes.error());
  const ImageFormat format = format_from_signature(*bytes).value_or(by_extension);
  return decode_image(*bytes, format);
}

}  // namespace

std::expected<LoadedImage, std::string> load_image(const std::filesystem::path& path) {
  const std::string ext = lower_extension(path);
  DecodeResult decoded = std::unexpected(std::string());
  if (const auto format = format_from_extension(ext)) {
    decoded = decode_file(path, *format);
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
  if (ext == "exr" || ext == "hdr") map_high_dynamic_range(loaded.image);
  return loaded;
}

}  // namespace solvane
