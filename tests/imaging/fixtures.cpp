/*
 * Test helpers that write image files to disk. PNG and JPEG go through the project's encoders, EXR
 * and Radiance HDR files are built byte by byte, and other images are drawn by running
 * ImageMagick's convert. ConverterScope redirects the converter tool path and TMPDIR for its
 * lifetime and restores both afterwards. converter_leftovers lists the temporary TIFFs left in a
 * directory. The writers use gtest ASSERTs, so a failure returns from the helper early and fails
 * the current test.
 */
#include "imaging/fixtures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "imaging/encoders.h"
#include "platform/process.h"
#include "platform/tool_paths.h"
#include "support/test_support.h"

namespace solvane::testing {

// Every pixel gets the same four bytes. The size is widened to size_t before multiplying, so w * h
// * 4 cannot wrap in 32 bits.
Image flat_rgba8(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  Image img;
  img.width = w;
  img.height = h;
  img.layout = PixelLayout::Rgba8;
  img.data.resize(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < img.data.size(); i += 4) {
    img.data[i] = r;
    img.data[i + 1] = g;
    img.data[i + 2] = b;
    img.data[i + 3] = a;
  }
  return img;
}

// An ASSERT here returns from the helper and fails the calling test. finish() must also succeed,
// or the file on disk may be incomplete.
void write_png(const std::filesystem::path& p, const Image& rgba8) {
  auto w = FileWriter::create(p);
  ASSERT_TRUE(w.has_value());
  ASSERT_TRUE(encode_png(rgba8, *w).has_value());
  ASSERT_TRUE(w->finish().has_value());
}

void write_jpeg(const std::filesystem::path& p, const Image& rgb8) {
  auto w = FileWriter::create(p);
  ASSERT_TRUE(w.has_value());
  ASSERT_TRUE(encode_jpeg(rgb8, 95, *w).has_value());
  ASSERT_TRUE(w->finish().has_value());
}

namespace {

// These append the value's raw bytes in the machine's own byte order, so the output is
// little-endian only on a little-endian host.
void put32(std::string& s, std::uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void put64(std::string& s, std::uint64_t v) { s.append(reinterpret_cast<const char*>(&v), 8); }
void putf(std::string& s, float v) { s.append(reinterpret_cast<const char*>(&v), 4); }
// Each attribute is its name and type, each ending in a zero byte, followed by the value's byte
// length and then the value.
void attr(std::string& s, const std::string& name, const std::string& type, const std::string& value) {
  s += name;
  s += '\0';
  s += type;
  s += '\0';
  put32(s, static_cast<std::uint32_t>(value.size()));
  s += value;
}

}  // namespace

void write_exr(const std::filesystem::path& p, std::uint32_t w, std::uint32_t h, const std::vector<std::string>& channels,
               const std::vector<float>& pixels) {
  // Channels are stored in alphabetical order.
  std::vector<size_t> order(channels.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // order[k] is the index of the k-th channel name alphabetically. Both the channel list and the
  // scanlines follow it, while `pixels` stays interleaved in the caller's channel order.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return channels[a] < channels[b]; });

  std::string s("\x76\x2f\x31\x01", 4);
  put32(s, 2);
  std::string chlist;
  for (size_t i : order) {
    chlist += channels[i];
    chlist += '\0';
    put32(chlist, 2);  // FLOAT
    chlist.append(4, '\0');
    put32(chlist, 1);
    put32(chlist, 1);
  }
  chlist += '\0';
  attr(s, "channels", "chlist", chlist);
  attr(s, "compression", "compression", std::string(1, '\0'));
  std::string box;
  put32(box, 0);
  put32(box, 0);
  // The box corners are inclusive, so a w x h image spans (0,0) to (w-1,h-1).
  put32(box, w - 1);
  put32(box, h - 1);
  attr(s, "dataWindow", "box2i", box);
  attr(s, "displayWindow", "box2i", box);
  attr(s, "lineOrder", "lineOrder", std::string(1, '\0'));
  std::string one;
  putf(one, 1.0f);
  attr(s, "pixelAspectRatio", "float", one);
  std::string center;
  putf(center, 0);
  putf(center, 0);
  attr(s, "screenWindowCenter", "v2f", center);
  attr(s, "screenWindowWidth", "float", one);
  s += '\0';

  const size_t nc = channels.size();
  const std::uint32_t line_bytes = static_cast<std::uint32_t>(w * nc * 4);
  // One 8-byte offset per scanline follows the header, so the first line starts at s.size() + 8h.
  // Each later line starts 8 + line_bytes further on. With w = 2 and three channels, line_bytes =
  // 24 and lines are 32 bytes apart.
  const std::uint64_t first = s.size() + 8ull * h;
  for (std::uint32_t y = 0; y < h; ++y) put64(s, first + static_cast<std::uint64_t>(y) * (8 + line_bytes));
  for (std::uint32_t y = 0; y < h; ++y) {
    put32(s, y);
    put32(s, line_bytes);
    // Each line stores channel planes one after another, and each plane holds w floats.
    for (size_t c : order)
      for (std::uint32_t x = 0; x < w; ++x) putf(s, pixels[(static_cast<size_t>(y) * w + x) * nc + c]);
  }
  write_file(p, s);
}

void write_hdr(const std::filesystem::path& p, std::uint32_t w, std::uint32_t h, const std::vector<float>& rgb) {
  std::string s = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(h) + " +X " + std::to_string(w) + "\n";
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    const float r = rgb[i * 3], g = rgb[i * 3 + 1], b = rgb[i * 3 + 2];
    const float m = std::max({r, g, b});
    // A pixel whose brightest channel is under 1e-32 is written as four zero bytes.
    if (m < 1e-32f) {
      s.append(4, '\0');
      continue;
    }
    int e = 0;
    // frexp gives m = f * 2^e with f in [0.5, 1), so scale = 256 / 2^e. For m = 4, f = 0.5 and e =
    // 3, so scale = 32: red 4 becomes 128, 0.25 becomes 8, and the exponent byte is 131.
    const float scale = std::frexp(m, &e) * 256.0f / m;
    s += static_cast<char>(static_cast<std::uint8_t>(r * scale));
    s += static_cast<char>(static_cast<std::uint8_t>(g * scale));
    s += static_cast<char>(static_cast<std::uint8_t>(b * scale));
    s += static_cast<char>(static_cast<std::uint8_t>(e + 128));
  }
  write_file(p, s);
}

// This always runs /usr/bin/convert, ignoring tool_paths, so a ConverterScope stub never affects
// fixture creation.
void magick(const std::vector<std::string>& args) {
  const ProcessResult r = run_program("/usr/bin/convert", args);
  ASSERT_TRUE(r.success()) << "convert failed: " << r.err;
}

void write_script(const std::filesystem::path& p, const std::string& body) {
  write_file(p, "#!/bin/sh\n" + body + "\n");
  ::chmod(p.c_str(), 0755);
}

// TMPDIR is process-wide, and had_tmpdir_ records whether it was set, so the destructor can unset
// it rather than set it empty.
ConverterScope::ConverterScope(const std::filesystem::path& convert, const std::filesystem::path& tmpdir) {
  old_convert_ = tool_paths().convert;
  tool_paths().convert = convert;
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

// directory_iterator is used without an error_code, so a missing directory throws.
std::vector<std::string> converter_leftovers(const std::filesystem::path& dir) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().native();
    if (name.starts_with("solvane-") && name.ends_with(".tiff")) found.push_back(name);
  }
  return found;
}

}  // namespace solvane::testing
