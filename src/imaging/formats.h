#pragma once
// The image formats the library takes, one row per file extension: the word a texture record
// keeps, our own decoder and header reader (none for the formats only the converter reads),
// ImageMagick's coder for the fallback, and whether the image is high dynamic range.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "imaging/decoders.h"
#include "imaging/image_header.h"

namespace solvane {

using Decoder = DecodeResult (*)(const RegularFile& file);
using HeaderReader = HeaderResult (*)(const RegularFile& file);

struct ImageFormatRow {
  std::string_view extension;         // lower-case
  std::string_view word;              // kept in the texture record ("JPG", "TIFF")
  std::optional<ImageFormat> format;  // what our decoder and header reader take; none: converter only
  Decoder decode = nullptr;
  HeaderReader read_header = nullptr;
  std::string_view converter_coder;
  bool high_dynamic_range = false;
};

// Every row, the 16 supported extensions.
std::span<const ImageFormatRow> image_formats();

// The row of a lower-case extension; nullptr for one the library does not take.
const ImageFormatRow* format_row(std::string_view extension);
// The first row read by `format`'s decoder; nullptr when none is.
const ImageFormatRow* format_row(ImageFormat format);

// The format of a lower-case extension our own decoder reads (jpg, jpeg, png, tif, tiff, webp,
// bmp, gif, exr, hdr, tga); nullopt otherwise.
std::optional<ImageFormat> format_from_extension(std::string_view extension);

// The format word of a lower-case extension ("JPG" for jpeg, "TIFF" for tif, "HEIC" for heif);
// an extension outside the table is upper-cased.
std::string format_for_extension(std::string_view extension);

// True when the lower-case extension's image is high dynamic range (exr, hdr).
bool is_high_dynamic_range(std::string_view extension);

// True when the lower-cased extension is one of the 16 supported image extensions. The file's
// contents are not looked at.
bool is_supported_image(const std::filesystem::path& path);

}  // namespace solvane
