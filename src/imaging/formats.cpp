/*
 * Holds the table of the 16 supported extensions and the lookups over it. Lookups scan the table
 * in order, so a format with two extensions (jpg and jpeg, tif and tiff) resolves to its first
 * row. The converter-only rows (psd, psb, heic, heif, avif) have no format, decoder or header
 * reader. Each exported function is a thin query built on format_row.
 */
#include "imaging/formats.h"

#include <array>

#include "names/file_name_parts.h"
#include "names/unicode_text.h"

namespace solvane {
namespace {

// Adapters that give the three stb-decoded formats the one-argument Decoder signature the table
// stores.
DecodeResult decode_bmp(const RegularFile& file) { return decode_stb(file, ImageFormat::Bmp); }
DecodeResult decode_tga(const RegularFile& file) { return decode_stb(file, ImageFormat::Tga); }
DecodeResult decode_hdr(const RegularFile& file) { return decode_stb(file, ImageFormat::Hdr); }

using enum ImageFormat;

// clang-format off
constexpr std::array<ImageFormatRow, 16> FORMATS{{
  // extension word    format decoder      header reader     coder   high dynamic range
  {"jpg",  "JPG",  Jpeg, decode_jpeg, read_jpeg_header, "jpeg", false},
  {"jpeg", "JPG",  Jpeg, decode_jpeg, read_jpeg_header, "jpeg", false},
  {"png",  "PNG",  Png,  decode_png,  read_png_header,  "png",  false},
  {"tif",  "TIFF", Tiff, decode_tiff, read_tiff_header, "tiff", false},
  {"tiff", "TIFF", Tiff, decode_tiff, read_tiff_header, "tiff", false},
  {"webp", "WEBP", WebP, decode_webp, read_webp_header, "webp", false},
  {"bmp",  "BMP",  Bmp,  decode_bmp,  read_bmp_header,  "bmp",  false},
  {"gif",  "GIF",  Gif,  decode_gif,  read_gif_header,  "gif",  false},
  {"exr",  "EXR",  Exr,  decode_exr,  read_exr_header,  "exr",  true},
  {"hdr",  "HDR",  Hdr,  decode_hdr,  read_hdr_header,  "hdr",  true},
  {"tga",  "TGA",  Tga,  decode_tga,  read_tga_header,  "tga",  false},
  {"psd",  "PSD",  std::nullopt, nullptr, nullptr, "psd",  false},
  {"psb",  "PSB",  std::nullopt, nullptr, nullptr, "psb",  false},
  {"heic", "HEIC", std::nullopt, nullptr, nullptr, "heic", false},
  {"heif", "HEIC", std::nullopt, nullptr, nullptr, "heic", false},
  {"avif", "AVIF", std::nullopt, nullptr, nullptr, "avif", false},
}};
// clang-format on

}  // namespace

std::span<const ImageFormatRow> image_formats() { return FORMATS; }

const ImageFormatRow* format_row(std::string_view extension) {
  // A linear, case-sensitive comparison, so callers must pass lower-case extensions.
  for (const ImageFormatRow& row : FORMATS)
    if (row.extension == extension) return &row;
  return nullptr;
}

const ImageFormatRow* format_row(ImageFormat format) {
  // Converter-only rows never match, because an empty optional never equals a format value.
  for (const ImageFormatRow& row : FORMATS)
    if (row.format == format) return &row;
  return nullptr;
}

std::optional<ImageFormat> format_from_extension(std::string_view extension) {
  const ImageFormatRow* row = format_row(extension);
  // Converter-only extensions give nullopt here, just as unknown ones do.
  return row ? row->format : std::nullopt;
}

std::string format_for_extension(std::string_view extension) {
  const ImageFormatRow* row = format_row(extension);
  // For example, "heif" gives "HEIC", while an extension outside the table, such as "raw", gives
  // "RAW".
  return row ? std::string(row->word) : to_upper(extension);
}

bool is_high_dynamic_range(std::string_view extension) {
  const ImageFormatRow* row = format_row(extension);
  return row && row->high_dynamic_range;
}

bool is_supported_image(const std::filesystem::path& path) {
  const std::string ext = lower_extension(path);
  // An empty extension returns false without scanning the table.
  return !ext.empty() && format_row(ext) != nullptr;
}

}  // namespace solvane
