/*
 * Identifies an image format from its leading bytes, and dispatches decoding to the decoder in the
 * format table's first row for a format.
 */
#include "imaging/decoders.h"

#include <cstring>

#include "imaging/formats.h"

namespace solvane {

std::optional<ImageFormat> format_from_signature(std::span<const std::uint8_t> d) {
  // The length check comes before memcmp, so data shorter than a signature simply does not match.
  // `at` places a signature at an offset, as WEBP at byte 8.
  auto starts = [&](std::string_view sig, size_t at = 0) {
    return d.size() >= at + sig.size() && std::memcmp(d.data() + at, sig.data(), sig.size()) == 0;
  };
  if (starts("\xFF\xD8\xFF")) return ImageFormat::Jpeg;
  if (starts("\x89PNG\r\n\x1A\n")) return ImageFormat::Png;
  if (starts("GIF87a") || starts("GIF89a")) return ImageFormat::Gif;
  if (starts("RIFF") && starts("WEBP", 8)) return ImageFormat::WebP;
  // Each signature's length comes from its string_view, and a plain literal stops at its first
  // zero byte. That is why the TIFF signatures, which contain zeros, are built with explicit
  // lengths of 4.
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4)) ||
      starts(std::string_view("II+\0", 4)) || starts(std::string_view("MM\0+", 4)))
    return ImageFormat::Tiff;
  if (starts("\x76\x2F\x31\x01")) return ImageFormat::Exr;
  if (starts("#?RADIANCE") || starts("#?RGBE")) return ImageFormat::Hdr;
  // BMP's two-byte signature is tested after the longer ones.
  if (starts("BM")) return ImageFormat::Bmp;
  return std::nullopt;
}

DecodeResult decode_image(const RegularFile& file, ImageFormat format) {
  const ImageFormatRow* row = format_row(format);
  // Formats with no row, or whose row has no decoder, both give the same message.
  if (!row || !row->decode) return std::unexpected(std::string("Unknown image format"));
  return row->decode(file);
}

}  // namespace solvane
