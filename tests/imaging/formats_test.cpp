// Which names are supported images, and what the table gives for each extension.
#include <gtest/gtest.h>

#include "imaging/converter.h"
#include "imaging/formats.h"

namespace solvane {
namespace {

// Matching ignores case and a trailing slash or "/." but not "/..". A name that is only a dot and
// an extension, like ".jpg", does not count. Bytes that are invalid UTF-8 are rejected only when
// they fall in the extension.
TEST(ImageFormats, SupportedImages) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"a.jpg", true},      {"a.jpeg", true},          {"a.png", true},    {"a.tif", true},      {"a.tiff", true},
      {"a.webp", true},     {"a.bmp", true},           {"a.gif", true},    {"a.exr", true},      {"a.hdr", true},
      {"a.tga", true},      {"a.psd", true},           {"a.psb", true},    {"a.heic", true},     {"a.heif", true},
      {"a.avif", true},     {"PHOTO.JPG", true},       {"scan.tIF", true}, {".grain.png", true}, {"dir/x.png/", true},
      {"x.png/.", true},    {"archive.tar.gz", false}, {"README", false},  {".jpg", false},      {"name.", false},
      {"a.png.txt", false}, {"x.png/..", false},       {"/", false},       {"", false},          {".", false},
      {"a.p\xffg", false},  {"\xff.png", true},        {"a.jpg2", false},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(is_supported_image(name), expected) << name;
}

// Aliases share a word: jpeg gives JPG, tif gives TIFF and heif gives HEIC.
TEST(ImageFormats, FormatWords) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"jpg", "JPG"}, {"jpeg", "JPG"},  {"png", "PNG"},   {"tif", "TIFF"},  {"tiff", "TIFF"}, {"webp", "WEBP"},
      {"bmp", "BMP"}, {"gif", "GIF"},   {"exr", "EXR"},   {"hdr", "HDR"},   {"tga", "TGA"},   {"psd", "PSD"},
      {"psb", "PSB"}, {"heic", "HEIC"}, {"heif", "HEIC"}, {"avif", "AVIF"},
  };
  for (const auto& [ext, format] : cases) EXPECT_EQ(format_for_extension(ext), format) << ext;
}

// Which extensions our own decoder and header reader take (the others go to the converter alone),
// which are mapped from high dynamic range, and the converter's coder of each.
TEST(ImageFormats, DecodersRangeAndCoders) {
  // format is the project's own decoder for the extension, hdr says whether the image is mapped
  // from high dynamic range, and coder is the prefix passed to the converter.
  struct Case {
    std::string_view ext;
    std::optional<ImageFormat> format;
    bool hdr;
    std::string_view coder;
  };
  using enum ImageFormat;
  // Rows whose format is nullopt are readable only through the converter.
  const std::vector<Case> cases = {
      {"jpg", Jpeg, false, "jpeg"},
      {"jpeg", Jpeg, false, "jpeg"},
      {"png", Png, false, "png"},
      {"tif", Tiff, false, "tiff"},
      {"tiff", Tiff, false, "tiff"},
      {"webp", WebP, false, "webp"},
      {"bmp", Bmp, false, "bmp"},
      {"gif", Gif, false, "gif"},
      {"exr", Exr, true, "exr"},
      {"hdr", Hdr, true, "hdr"},
      {"tga", Tga, false, "tga"},
      {"psd", std::nullopt, false, "psd"},
      {"psb", std::nullopt, false, "psb"},
      {"heic", std::nullopt, false, "heic"},
      {"heif", std::nullopt, false, "heic"},
      {"avif", std::nullopt, false, "avif"},
  };
  // The table must have exactly as many rows as there are cases, so adding a format without a case
  // fails here.
  ASSERT_EQ(image_formats().size(), cases.size());
  for (const Case& c : cases) {
    EXPECT_EQ(format_from_extension(c.ext), c.format) << c.ext;
    EXPECT_EQ(is_high_dynamic_range(c.ext), c.hdr) << c.ext;
    EXPECT_EQ(converter_coder(c.ext), c.coder) << c.ext;
    const ImageFormatRow* row = format_row(c.ext);
    ASSERT_NE(row, nullptr) << c.ext;
    // decode and read_header are set exactly when the extension has its own decoder.
    EXPECT_EQ(row->decode != nullptr, c.format.has_value()) << c.ext;
    EXPECT_EQ(row->read_header != nullptr, c.format.has_value()) << c.ext;
    if (c.format) {
      // The enum lookup must also find a row for every decoded format.
      EXPECT_NE(format_row(*c.format), nullptr) << c.ext;
    }
  }
  // Lookups are exact and case-sensitive, so "JPG" finds no row even though is_supported_image
  // accepts "PHOTO.JPG".
  for (const std::string_view ext : {"", "JPG", "jpg2", "txt"}) {
    EXPECT_EQ(format_row(ext), nullptr) << ext;
    EXPECT_EQ(format_from_extension(ext), std::nullopt) << ext;
    EXPECT_EQ(converter_coder(ext), std::nullopt) << ext;
  }
}

}  // namespace
}  // namespace solvane
