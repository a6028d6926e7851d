#pragma once
// Image dimensions read from a file's header, without decoding pixels.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "imaging/decoders.h"
#include "platform/regular_file.h"

namespace solvane {

struct Dimensions {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The fewest bytes a pixel of the decoded image can take, as far as the header tells.
  std::uint32_t min_pixel_bytes = 1;
};

// Reads width and height from the header of the file, the format chosen by `extension`
// (lower-case: jpg, jpeg, png, tif, tiff, webp, bmp, gif, exr, hdr, tga). Returns the
// failure's message text otherwise.
std::expected<Dimensions, std::string> read_image_dimensions(const std::filesystem::path& path,
                                                             std::string_view extension);

struct HeaderFailure {
  std::string text;
  // The file ends before its header does.
  bool cut_short = false;
};

using HeaderResult = std::expected<Dimensions, HeaderFailure>;

// The same from a file already open, in the given format.
HeaderResult read_image_header(const RegularFile& file, ImageFormat format);

// The header reader of each format.
HeaderResult read_jpeg_header(const RegularFile& file);
HeaderResult read_png_header(const RegularFile& file);
HeaderResult read_tiff_header(const RegularFile& file);
HeaderResult read_webp_header(const RegularFile& file);
HeaderResult read_bmp_header(const RegularFile& file);
HeaderResult read_gif_header(const RegularFile& file);
HeaderResult read_exr_header(const RegularFile& file);
HeaderResult read_hdr_header(const RegularFile& file);
HeaderResult read_tga_header(const RegularFile& file);

}  // namespace solvane
