#pragma once
// Small image files for the imaging tests: written directly, or made with ImageMagick.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/image.h"

namespace solvane::testing {

// An image of one flat 8-bit RGBA colour.
Image flat_rgba8(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                 std::uint8_t a = 255);
// Writes `image` (8-bit RGBA) as a PNG, or (8-bit RGB) as a JPEG at quality 95.
void write_png(const std::filesystem::path& p, const Image& rgba8);
void write_jpeg(const std::filesystem::path& p, const Image& rgb8);

// An uncompressed scanline OpenEXR file with float channels named `channels` (in the order the
// values of each pixel are given in `pixels`).
void write_exr(const std::filesystem::path& p, std::uint32_t w, std::uint32_t h,
               const std::vector<std::string>& channels, const std::vector<float>& pixels);
// A flat (not run-length encoded) Radiance HDR file of RGB values.
void write_hdr(const std::filesystem::path& p, std::uint32_t w, std::uint32_t h, const std::vector<float>& rgb);

// Runs ImageMagick's convert with `args`; fails the test when it does not succeed.
void magick(const std::vector<std::string>& args);

// Writes an executable shell script.
void write_script(const std::filesystem::path& p, const std::string& body);

// Points tool_paths().convert and TMPDIR somewhere else for one test, restoring both after.
class ConverterScope {
 public:
  ConverterScope(const std::filesystem::path& convert, const std::filesystem::path& tmpdir);
  ~ConverterScope();

 private:
  std::filesystem::path old_convert_;
  std::string old_tmpdir_;
  bool had_tmpdir_ = false;
};

// Names in `dir` that start with "solvane-" and end with ".tiff".
std::vector<std::string> converter_leftovers(const std::filesystem::path& dir);

}  // namespace solvane::testing
