/*
 * Makes the image files the imaging tests read: flat RGBA images, PNG and JPEG through the
 * project's encoders, EXR and Radiance HDR bytes written by hand, and files from ImageMagick. It
 * also has a scope object that redirects the converter path and TMPDIR for one test, and a scan
 * for the TIFF files the converter leaves behind.
 */
#include "support/image_fixtures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "imaging/encoders.h"
#include "platform/process.h"
#include "platform/tool_paths.h"
#include "support/exr_file.h"
#include "support/test_support.h"

namespace solvane::testing {

Image flat_rgba8(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  Image img;
  img.width = w;
  img.height = h;
  img.layout = PixelLayout::Rgba8;
  // Widening w before multiplying keeps w·h·4 from wrapping in 32 bits.
  img.data.resize(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < img.data.size(); i += 4) {
    img.data[i] = r;
    img.data[i + 1] = g;
    img.data[i + 2] = b;
    img.data[i + 3] = a;
  }
  return img;
}

void write_png(const std::filesystem::path& p, const Image& rgba8) {
  // The ASSERT macros return from this void helper on the first failure, leaving a partial file.
  auto w = FileWriter::create(p);
  ASSERT_TRUE(w.has_value());
  ASSERT_TRUE(encode_png(rgba8, *w).has_value());
  // The file is complete only once finish succeeds.
  ASSERT_TRUE(w->finish().has_value());
}

void write_jpeg(const std::filesystem::path& p, const Image& rgb8) {
  auto w = FileWriter::create(p);
  ASSERT_TRUE(w.has_value());
  ASSERT_TRUE(encode_jpeg(rgb8, 95, *w).has_value());
  ASSERT_TRUE(w->finish().has_value());
}

void write_exr(const std::filesystem::path& p, std::uint32_t w, std::uint32_t h,
               const std::vector<std::string>& channels, const std::vector<float>& pixels) {
  const size_t line = static_cast<size_t>(w) * channels.size();
  // pixels holds rows of w × channel-count values each; row y copies its own slice.
  write_file(p, exr_file(w, h, channels, [&](std::uint32_t y, std::span<float> values) {
               std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y * line), line, values.begin());
             }));
}

void write_hdr(const std::filesystem::path& p, std::uint32_t w, std::uint32_t h, const std::vector<float>& rgb) {
  // The resolution line "-Y h +X w" declares rows top to bottom, each w pixels wide.
  std::string s = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(h) + " +X " + std::to_string(w) + "\n";
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    const float r = rgb[i * 3], g = rgb[i * 3 + 1], b = rgb[i * 3 + 2];
    const float m = std::max({r, g, b});
    // Values this small are stored as four zero bytes, which read back as black.
    if (m < 1e-32f) {
      s.append(4, '\0');
      continue;
    }
    int e = 0;
    // frexp gives m = f·2^e with f in [0.5, 1), so the largest channel maps into 128–255; for m =
    // 1, f = 0.5, e = 1, scale is 128 and the exponent byte is 129.
    const float scale = std::frexp(m, &e) * 256.0f / m;
    s += static_cast<char>(static_cast<std::uint8_t>(r * scale));
    s += static_cast<char>(static_cast<std::uint8_t>(g * scale));
    s += static_cast<char>(static_cast<std::uint8_t>(b * scale));
    s += static_cast<char>(static_cast<std::uint8_t>(e + 128));
  }
  write_file(p, s);
}

void magick(const std::vector<std::string>& args) {
  const ProcessResult r = run_program("/usr/bin/convert", args);
  ASSERT_TRUE(r.success()) << "convert failed: " << r.err;
}

void write_script(const std::filesystem::path& p, const std::string& body) {
  write_file(p, "#!/bin/sh\n" + body + "\n");
  ::chmod(p.c_str(), 0755);
}

ConverterScope::ConverterScope(const std::filesystem::path& convert, const std::filesystem::path& tmpdir) {
  old_convert_ = tool_paths().convert;
  tool_paths().convert = convert;
  // Records whether TMPDIR was set at all, so the destructor can unset it rather than leave an
  // empty value.
  if (const char* t = std::getenv("TMPDIR")) {
    had_tmpdir_ = true;
    old_tmpdir_ = t;
  }
  ::setenv("TMPDIR", tmpdir.c_str(), 1);
}

ConverterScope::~ConverterScope() {
  tool_paths().convert = old_convert_;
  if (had_tmpdir_) ::setenv("TMPDIR", old_tmpdir_.c_str(), 1);
  else ::unsetenv("TMPDIR");
}

std::vector<std::string> converter_leftovers(const std::filesystem::path& dir) {
  std::vector<std::string> found;
  // Looks only at the top level of dir, not into its subfolders.
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().native();
    if (name.starts_with("solvane-") && name.ends_with(".tiff")) found.push_back(name);
  }
  return found;
}

}  // namespace solvane::testing
