/*
 * Maps a file's leading bytes or its extension to an ImageFormat, and sends each format to its
 * decoder.
 */
#include <cstring>

#include "imaging/decoders.h"

namespace solvane {

std::optional<ImageFormat> format_from_signature(std::span<const std::uint8_t> d) {
  auto starts = [&](std::string_view sig, size_t at = 0) {
    // Data shorter than a signature never matches it, so a tiny file gives nullopt.
    return d.size() >= at + sig.size() && std::memcmp(d.data() + at, sig.data(), sig.size()) == 0;
  };
  if (starts("\xFF\xD8\xFF")) return ImageFormat::Jpeg;
  if (starts("\x89PNG\r\n\x1A\n")) return ImageFormat::Png;
  if (starts("GIF87a") || starts("GIF89a")) return ImageFormat::Gif;
  if (starts("RIFF") && starts("WEBP", 8)) return ImageFormat::WebP;
  // These signatures hold a zero byte, so the length is given explicitly; a string_view built from
  // the literal alone would stop at that byte.
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4)) ||
      starts(std::string_view("II+\0", 4)) || starts(std::string_view("MM\0+", 4)))
    return ImageFormat::Tiff;
  if (starts("\x76\x2F\x31\x01")) return ImageFormat::Exr;
  if (starts("#?RADIANCE") || starts("#?RGBE")) return ImageFormat::Hdr;
  if (starts("BM")) return ImageFormat::Bmp;
  return std::nullopt;
}

// Matching is exact and case-sensitive: JPG or .jpg give nullopt. TGA can be chosen only here,
// since no signature above yields it.
std::optional<ImageFormat> format_from_extension(std::string_view ext) {
  if (ext == "jpg" || ext == "jpeg") return ImageFormat::Jpeg;
  if (ext == "png") return ImageFormat::Png;
  if (ext == "tif" || ext == "tiff") return ImageFormat::Tiff;
  if (ext == "webp") return ImageFormat::WebP;
  if (ext == "bmp") return ImageFormat::Bmp;
  if (ext == "gif") return ImageFormat::Gif;
  if (ext == "exr") return ImageFormat::Exr;
  if (ext == "hdr") return ImageFormat::Hdr;
  if (ext == "tga") return ImageFormat::Tga;
  return std::nullopt;
}

DecodeResult decode_image(const RegularFile& file, ImageFormat format) {
  switch (format) {
    case ImageFormat::Jpeg: return decode_jpeg(file);
    case ImageFormat::Png: return decode_png(file);
    case ImageFormat::Tiff: return decode_tiff(file);
    case ImageFormat::WebP: return decode_webp(file);
    case ImageFormat::Gif: return decode_gif(file);
    case ImageFormat::Exr: return decode_exr(file);
    case ImageFormat::Bmp:
    case ImageFormat::Tga:
    case ImageFormat::Hdr: return decode_stb(file, format);
  }
  // Reached only for a value outside the listed enumerators.
  return std::unexpected(std::string("Unknown image format"));
}

}  // namespace solvane
