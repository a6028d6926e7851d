// Which names are supported images, and the format word of each extension.
#include <gtest/gtest.h>

#include "imaging/formats.h"

namespace solvane {
namespace {

TEST(ImageFormats, SupportedImages) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"a.jpg", true},     {"a.jpeg", true},     {"a.png", true},       {"a.tif", true},   {"a.tiff", true},
      {"a.webp", true},    {"a.bmp", true},      {"a.gif", true},       {"a.exr", true},   {"a.hdr", true},
      {"a.tga", true},     {"a.psd", true},      {"a.psb", true},       {"a.heic", true},  {"a.heif", true},
      {"a.avif", true},    {"PHOTO.JPG", true},  {"scan.tIF", true},    {".grain.png", true}, {"dir/x.png/", true},
      {"x.png/.", true},   {"archive.tar.gz", false}, {"README", false}, {".jpg", false},  {"name.", false},
      {"a.png.txt", false}, {"x.png/..", false}, {"/", false},          {"", false},       {".", false},
      {"a.p\xffg", false}, {"\xff.png", true},   {"a.jpg2", false},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(is_supported_image(name), expected) << name;
}

TEST(ImageFormats, FormatWords) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"jpg", "JPG"},   {"jpeg", "JPG"},  {"png", "PNG"},   {"tif", "TIFF"}, {"tiff", "TIFF"}, {"webp", "WEBP"},
      {"bmp", "BMP"},   {"gif", "GIF"},   {"exr", "EXR"},   {"hdr", "HDR"},  {"tga", "TGA"},   {"psd", "PSD"},
      {"psb", "PSB"},   {"heic", "HEIC"}, {"heif", "HEIC"}, {"avif", "AVIF"},
  };
  for (const auto& [ext, format] : cases) EXPECT_EQ(format_for_extension(ext), format) << ext;
}

}  // namespace
}  // namespace solvane
