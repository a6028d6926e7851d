#pragma once
// The fallback converter: ImageMagick's `convert` writes the file's first image (a PSD's
// composite) as a temporary TIFF, which is decoded and removed.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "imaging/decoders.h"

namespace solvane {

inline constexpr const char* CONVERTER_NOT_RUN = "Couldn't run ImageMagick";
inline constexpr const char* CONVERTER_FAILED = "ImageMagick couldn't read this file";

// The ImageMagick coder for a lower-case file extension; nullopt for extensions it is not
// trusted with (the coder is always named, so a file's contents never pick another one).
std::optional<std::string_view> converter_coder(std::string_view extension);

// Converts `path` with the program tool_paths().convert, run with an argument vector as
//   convert <coder>:<absolute path>[0] tiff:<temp dir>/solvane-<uuid>.tiff
// ("%" doubled in both paths) and decodes the TIFF. The temporary file never outlives the call.
DecodeResult convert_with_imagemagick(const std::filesystem::path& path, std::string_view extension);

}  // namespace solvane
