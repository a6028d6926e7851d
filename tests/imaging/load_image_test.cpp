#include "imaging/load_image.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "imaging/converter.h"
#include "imaging/pixels.h"
#include "support/image_fixtures.h"
#include "support/test_support.h"

namespace solvane::testing {
namespace {

const float* floats(const Image& img) { return reinterpret_cast<const float*>(img.data.data()); }

// A little-endian TIFF of w x h 16-bit RGBA pixels: in one strip whose pixels are absent, or
// (with a tile size) in one tile of 8 bytes.
std::string tiff_16bit_rgba(std::uint32_t w, std::uint32_t h, std::uint32_t tw = 0, std::uint32_t th = 0) {
  const bool tiled = tw > 0;
  const std::uint16_t entries = tiled ? 11 : 10;
  std::string s("II*\0\x08\0\0\0", 8);
  auto u16 = [&](std::uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); };
  auto u32 = [&](std::uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
  const std::uint32_t extra = 8 + 2 + entries * 12 + 4;  // where the bits-per-sample values go
  auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    u16(tag);
    u16(type);
    u32(count);
    u32(value);
  };
  u16(entries);
  entry(256, 4, 1, w);
  entry(257, 4, 1, h);
  entry(258, 3, 4, extra);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, 2);
  if (!tiled) entry(273, 4, 1, extra + 8);
  entry(277, 3, 1, 4);
  if (tiled) {
    entry(322, 4, 1, tw);
    entry(323, 4, 1, th);
    entry(324, 4, 1, extra + 8);
    entry(325, 4, 1, 8);
  } else {
    entry(278, 4, 1, h);
    entry(279, 4, 1, w * h * 8);
  }
  entry(338, 3, 1, 2);
  u32(0);
  for (int i = 0; i < 4; ++i) u16(16);
  if (tiled) s.append(8, '\0');
  return s;
}

// `png` (whose first chunk is its IHDR) with the width and height changed and the header's
// checksum made valid again, so that only the size can make a decoder refuse it.
std::string png_with_size(std::string png, std::uint32_t w, std::uint32_t h) {
  auto put_be32 = [&](size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  put_be32(16, w);
  put_be32(20, h);
  std::uint32_t crc = 0xffffffffu;
  for (size_t i = 12; i < 29; ++i) {  // chunk type and the 13 bytes of data
    crc ^= static_cast<std::uint8_t>(png[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  put_be32(29, ~crc);
  return png;
}

TEST(LoadImage, KeepsTheDecodedLayout) {
  TempDir dir;
  struct Case {
    std::string file;
    std::vector<std::string> make;  // convert arguments; the output is appended
    PixelLayout layout;
    int bit_depth, channels;
  };
  const std::vector<Case> cases = {
      {"rgba16.png", {"-size", "5x3", "xc:rgba(100%,50%,0%,0.5)", "-depth", "16"}, PixelLayout::Rgba16, 16, 4},
      {"grey.png", {"-size", "5x3", "xc:gray50", "-type", "Grayscale", "-depth", "8"}, PixelLayout::L8, 8, 1},
      {"grey.jpg", {"-size", "5x3", "xc:gray50", "-type", "Grayscale"}, PixelLayout::L8, 8, 1},
      {"rgb.jpg", {"-size", "5x3", "xc:orange"}, PixelLayout::Rgb8, 8, 3},
      {"rgb16.tif", {"-size", "5x3", "xc:orange", "-depth", "16"}, PixelLayout::Rgb16, 16, 3},
      {"greyalpha.tif",
       {"-size", "5x3", "xc:rgba(50%,50%,50%,0.5)", "-type", "GrayscaleAlpha"},
       PixelLayout::LA16,
       16,
       2},
      {"lossless.webp", {"-size", "5x3", "xc:orange", "-define", "webp:lossless=true"}, PixelLayout::Rgb8, 8, 3},
      {"alpha.webp", {"-size", "5x3", "xc:rgba(255,0,0,0.5)"}, PixelLayout::Rgba8, 8, 4},
      {"anim.gif", {"-size", "5x3", "xc:orange"}, PixelLayout::Rgba8, 8, 4},
      {"rgb.bmp", {"-size", "5x3", "xc:orange", "-type", "TrueColor"}, PixelLayout::Rgb8, 8, 3},
      {"rgb.tga", {"-size", "5x3", "xc:orange"}, PixelLayout::Rgb8, 8, 3},
  };
  for (const auto& c : cases) {
    auto args = c.make;
    args.push_back((dir / c.file).native());
    magick(args);
    auto loaded = load_image(dir / c.file);
    ASSERT_TRUE(loaded.has_value()) << c.file << ": " << loaded.error();
    EXPECT_EQ(loaded->image.layout, c.layout) << c.file;
    EXPECT_EQ(loaded->bit_depth, c.bit_depth) << c.file;
    EXPECT_EQ(loaded->channels, c.channels) << c.file;
    EXPECT_EQ(loaded->image.width, 5u) << c.file;
    EXPECT_EQ(loaded->image.height, 3u) << c.file;
    EXPECT_EQ(loaded->image.data.size(), 15u * layout_bytes_per_pixel(c.layout)) << c.file;
  }
}

TEST(LoadImage, SixteenBitPngKeepsItsSamples) {
  TempDir dir;
  magick({"-size", "2x2", "xc:rgba(1.5259021896696422%,3.0518043793392844%,4.5777065690089265%,0.6103608758678569)",
          "-depth", "16", (dir / "a.png").native()});
  auto loaded = load_image(dir / "a.png");
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  std::uint16_t px[4];
  std::memcpy(px, loaded->image.data.data(), sizeof px);
  EXPECT_EQ(px[0], 1000);
  EXPECT_EQ(px[1], 2000);
  EXPECT_EQ(px[2], 3000);
  EXPECT_EQ(px[3], 40000);
}

TEST(LoadImage, HighDynamicRangeIsMappedForDisplay) {
  TempDir dir;
  // Pixels: 4.0 (capped), 0.25 (0.25^(1/2.2)), negative, NaN and infinity (0, 0, 1).
  const float nan = std::nanf(""), inf = INFINITY;
  write_exr(dir / "rgb.exr", 2, 1, {"R", "G", "B"}, {4.0f, 0.25f, -1.0f, nan, inf, 0.0f});
  write_exr(dir / "rgba.exr", 1, 1, {"R", "G", "B", "A"}, {0.25f, 0.25f, 0.25f, 0.5f});
  write_hdr(dir / "a.hdr", 1, 1, {4.0f, 0.25f, 0.0f});

  auto rgb = load_image(dir / "rgb.exr");
  ASSERT_TRUE(rgb.has_value()) << rgb.error();
  EXPECT_EQ(rgb->bit_depth, 32);
  EXPECT_EQ(rgb->channels, 3);
  ASSERT_EQ(rgb->image.layout, PixelLayout::Rgba32F);
  const float* p = floats(rgb->image);
  EXPECT_FLOAT_EQ(p[0], 1.0f);
  EXPECT_NEAR(p[1], 0.533f, 0.001f);
  EXPECT_FLOAT_EQ(p[1], std::pow(0.25f, static_cast<float>(1.0 / 2.2)));
  EXPECT_FLOAT_EQ(p[2], 0.0f);
  EXPECT_FLOAT_EQ(p[3], 1.0f);  // missing alpha becomes 1
  EXPECT_FLOAT_EQ(p[4], 0.0f);  // NaN
  EXPECT_FLOAT_EQ(p[5], 1.0f);  // infinity
  EXPECT_FLOAT_EQ(p[6], 0.0f);

  auto rgba = load_image(dir / "rgba.exr");
  ASSERT_TRUE(rgba.has_value()) << rgba.error();
  EXPECT_EQ(rgba->channels, 4);
  EXPECT_FLOAT_EQ(floats(rgba->image)[3], 0.5f);  // alpha untouched

  auto hdr = load_image(dir / "a.hdr");
  ASSERT_TRUE(hdr.has_value()) << hdr.error();
  EXPECT_EQ(hdr->bit_depth, 32);
  EXPECT_EQ(hdr->channels, 3);
  EXPECT_FLOAT_EQ(floats(hdr->image)[0], 1.0f);
  EXPECT_NEAR(floats(hdr->image)[1], 0.533f, 0.002f);
  EXPECT_FLOAT_EQ(floats(hdr->image)[2], 0.0f);
}

TEST(LoadImage, SignatureWinsOverExtension) {
  TempDir dir;
  write_jpeg(dir / "photo.png", to_rgb8(flat_rgba8(4, 4, 200, 10, 10)));
  auto loaded = load_image(dir / "photo.png");
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_EQ(loaded->image.layout, PixelLayout::Rgb8);
  // TGA has no signature: the extension decides.
  magick({"-size", "3x2", "xc:blue", (dir / "x.tga").native()});
  EXPECT_TRUE(load_image(dir / "x.tga").has_value());
}

class ConverterTest : public ::testing::Test {
 protected:
  TempDir dir;
  TempDir tmp;  // the converter's temporary directory
  std::filesystem::path stub = dir / "convert";
  std::filesystem::path log = dir / "args.txt";

  void stub_body(const std::string& body) {
    write_script(stub, "printf '%s\\n' \"$@\" > '" + log.native() + "'\n" + body);
  }
};

TEST_F(ConverterTest, StubMatrixLeavesNoTemporaryFile) {
  magick({"-size", "6x4", "xc:orange", "-depth", "8", (dir / "valid.tiff").native()});
  write_file(dir / "corrupt.tiff", "II*\0garbage");
  write_file(dir / "art.psd", "8BPS not really");
  ConverterScope scope(stub, tmp.path());

  struct Case {
    const char* name;
    std::string body;   // empty: no program at all
    std::string error;  // empty: success
  };
  const std::vector<Case> cases = {
      {"absent", "", CONVERTER_NOT_RUN},
      {"failing", "exit 3", CONVERTER_FAILED},
      {"killed", "kill -9 $$", CONVERTER_FAILED},
      {"writes nothing", "exit 0", CONVERTER_FAILED},
      {"writes garbage then fails", "echo x > \"${2#tiff:}\"; exit 1", CONVERTER_FAILED},
      {"writes a valid TIFF", "cp '" + (dir / "valid.tiff").native() + "' \"${2#tiff:}\"", ""},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(stub);
    if (!c.body.empty()) stub_body(c.body);
    auto loaded = load_image(dir / "art.psd");
    if (c.error.empty()) {
      ASSERT_TRUE(loaded.has_value()) << c.name << ": " << loaded.error();
      EXPECT_EQ(loaded->image.width, 6u);
      EXPECT_EQ(loaded->channels, 3);
    } else {
      ASSERT_FALSE(loaded.has_value()) << c.name;
      EXPECT_EQ(loaded.error(), c.error) << c.name;
    }
    EXPECT_TRUE(converter_leftovers(tmp.path()).empty()) << c.name;
  }

  // The converter's TIFF cannot be decoded: the TIFF decoder's text, and the file is gone.
  stub_body("cp '" + (dir / "corrupt.tiff").native() + "' \"${2#tiff:}\"");
  auto bad = load_image(dir / "art.psd");
  ASSERT_FALSE(bad.has_value());
  EXPECT_NE(bad.error(), CONVERTER_FAILED);
  EXPECT_TRUE(converter_leftovers(tmp.path()).empty());
}

TEST_F(ConverterTest, ArgumentsNameTheCoderTheAbsolutePathAndTheFirstImage) {
  stub_body("exit 1");
  ConverterScope scope(stub, tmp.path());
  const auto odd = dir / "a b;$(touch x)*[1].HEIC";
  write_file(odd, "not an image");
  EXPECT_EQ(load_image(odd).error(), CONVERTER_FAILED);
  const std::string args = read_file(log);
  const std::string expected_in = "heic:" + odd.native() + "[0]\n";
  ASSERT_TRUE(args.starts_with(expected_in)) << args;
  const std::string out = args.substr(expected_in.size());
  EXPECT_TRUE(out.starts_with("tiff:" + tmp.path().native() + "/solvane-")) << out;
  EXPECT_TRUE(out.ends_with(".tiff\n")) << out;
  EXPECT_EQ(out.size(), std::string("tiff:").size() + tmp.path().native().size() + 1 + 8 + 36 + 5 + 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "x"));
}

TEST_F(ConverterTest, DecoderFailureFallsBackAndKeepsTheFirstError) {
  // A damaged JPEG the converter can still read comes from the converter's TIFF.
  magick({"-size", "6x4", "xc:orange", "-depth", "16", (dir / "valid.tiff").native()});
  write_file(dir / "damaged.jpg", "\xFF\xD8\xFF\xE0 broken");
  stub_body("cp '" + (dir / "valid.tiff").native() + "' \"${2#tiff:}\"");
  {
    ConverterScope scope(stub, tmp.path());
    auto loaded = load_image(dir / "damaged.jpg");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(loaded->bit_depth, 16);
    // An EXR only the converter reads is still mapped (a 16-bit TIFF value of 0.25 gives 0.533).
    magick({"-size", "1x1", "xc:rgb(25%,25%,25%)", "-depth", "16", (dir / "valid.tiff").native()});
    write_file(dir / "odd.exr", "not an exr");
    auto exr = load_image(dir / "odd.exr");
    ASSERT_TRUE(exr.has_value()) << exr.error();
    EXPECT_EQ(exr->image.layout, PixelLayout::Rgba32F);
    EXPECT_NEAR(floats(exr->image)[0], 0.533f, 0.002f);
  }
  // Both fail: the decoder's own text, never the converter's; a single-channel EXR gets its message.
  stub_body("exit 1");
  ConverterScope scope(stub, tmp.path());
  auto damaged = load_image(dir / "damaged.jpg");
  ASSERT_FALSE(damaged.has_value());
  EXPECT_NE(damaged.error(), CONVERTER_FAILED);
  EXPECT_FALSE(damaged.error().empty());
  write_exr(dir / "depth.exr", 2, 2, {"Z"}, {1, 2, 3, 4});
  EXPECT_EQ(load_image(dir / "depth.exr").error(),
            "This EXR is a single-channel data map (roughness, depth\u2026), not a color image");
  EXPECT_TRUE(converter_leftovers(tmp.path()).empty());
}

TEST(LoadImage, ConverterFormatsImportThroughImageMagick) {
  TempDir dir;
  TempDir tmp;
  magick({"-size", "40x30", "gradient:red-blue", (dir / "src.png").native()});
  const std::vector<std::pair<std::string, std::string>> files = {
      {"art.psd", "psd"}, {"big.psb", "psb"}, {"photo.heic", "heic"}, {"photo.heif", "heic"}, {"photo.avif", "avif"}};
  ConverterScope scope("/usr/bin/convert", tmp.path());
  for (const auto& [name, coder] : files) {
    magick({(dir / "src.png").native(), coder + ":" + (dir / name).native()});
    auto loaded = load_image(dir / name);
    ASSERT_TRUE(loaded.has_value()) << name << ": " << loaded.error();
    EXPECT_EQ(loaded->image.width, 40u) << name;
    EXPECT_EQ(loaded->image.height, 30u) << name;
    const Image rgb = to_rgb8(loaded->image);
    EXPECT_GT(rgb.data[0], 200) << name;  // the top row is red
    EXPECT_LT(rgb.data[2], 60) << name;
  }
  write_file(dir / "corrupt.heic", "\0\0\0\x18"
                                   "ftypheic garbage");
  EXPECT_EQ(load_image(dir / "corrupt.heic").error(), CONVERTER_FAILED);
  EXPECT_TRUE(converter_leftovers(tmp.path()).empty());
}

// The extensions of the decoders.
constexpr const char* DECODED[] = {"jpg", "png", "tif", "webp", "bmp", "gif", "tga", "exr", "hdr"};

// A small valid image file <dir>/<stem>.<ext> for each of them.
void write_each_format(const std::filesystem::path& dir, const std::string& stem) {
  write_exr(dir / (stem + ".exr"), 2, 1, {"R", "G", "B"}, {0.5f, 0.5f, 0.5f, 1, 1, 1});
  write_hdr(dir / (stem + ".hdr"), 2, 1, {0.5f, 0.5f, 0.5f, 1, 1, 1});
  for (const std::string ext : {"jpg", "png", "tif", "webp", "bmp", "gif", "tga"})
    magick({"-size", "64x48", "plasma:fractal", (dir / (stem + "." + ext)).native()});
}

// Bytes this process has read from files so far.
std::uint64_t bytes_read() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// A small image at the start of a huge file (sparse: 256 MiB of zeros after it) decodes from
// the bytes it needs; the rest of the file is neither read nor held in memory.
TEST(LoadImage, ASmallImageInAHugeFileIsReadAlone) {
  TempDir dir;
  TempDir tmp;
  ConverterScope scope("/nonexistent/convert", tmp.path());
  write_each_format(dir.path(), "padded");
  for (const char* ext : DECODED) {
    const auto file = dir / (std::string("padded.") + ext);
    ASSERT_EQ(::truncate(file.c_str(), 256 << 20), 0);
    const std::uint64_t before = bytes_read();
    const auto loaded = load_image(file);
    ASSERT_TRUE(loaded.has_value()) << ext << ": " << loaded.error();
    EXPECT_LT(bytes_read() - before, 4u << 20) << ext;
  }
}

// Empty files, and files that end inside their header, are refused before any decoder reads
// them, whatever the extension claims.
TEST(LoadImage, EmptyAndCutShortFilesAreRefusedUpFront) {
  TempDir dir;
  TempDir tmp;
  ConverterScope scope("/nonexistent/convert", tmp.path());
  write_each_format(dir.path(), "whole");
  const struct {
    const char* ext;
    std::string cut_error;
  } cases[] = {
      {"jpg", "The JPEG header is cut short"},    {"png", "The PNG header is cut short"},
      {"tif", "The TIFF header is cut short"},    {"webp", "The WebP header is cut short"},
      {"bmp", "The BMP header is cut short"},     {"gif", "The GIF header is cut short"},
      {"exr", "The OpenEXR header is cut short"}, {"hdr", "The Radiance HDR header is cut short"},
      {"tga", "The TGA header is cut short"},
  };
  for (const auto& c : cases) {
    const std::string ext = c.ext;
    const std::string whole = read_file(dir / ("whole." + ext));
    ASSERT_TRUE(load_image(dir / ("whole." + ext)).has_value()) << ext;
    write_file(dir / ("empty." + ext), "");
    EXPECT_EQ(load_image(dir / ("empty." + ext)).error(), "The file is empty") << ext;
    for (const size_t keep : {size_t{1}, size_t{5}}) {
      const std::string cut = "cut" + std::to_string(keep) + "." + ext;
      write_file(dir / cut, whole.substr(0, keep));
      EXPECT_EQ(load_image(dir / cut).error(), c.cut_error) << cut;
    }
  }
}

TEST(LoadImage, BadInputGivesClearErrors) {
  TempDir dir;
  TempDir tmp;
  ConverterScope scope("/nonexistent/convert", tmp.path());
  EXPECT_EQ(load_image(dir / "gone.png").error(), "No such file or directory (os error 2)");
  write_file(dir / "empty.png", "");
  EXPECT_FALSE(load_image(dir / "empty.png").has_value());
  // A valid PNG header claiming 8193 x 8192 16-bit RGBA pixels, 64 KiB over the limit, is
  // refused with the size error before the pixels are allocated.
  magick({"-size", "2x2", "xc:red", "-alpha", "on", "-strip", "png64:" + (dir / "small.png").native()});
  write_file(dir / "huge.png", png_with_size(read_file(dir / "small.png"), 8193, 8192));
  EXPECT_EQ(load_image(dir / "huge.png").error(), IMAGE_TOO_LARGE);
  // The same for a TIFF whose header claims 20000 x 20000 RGBA 16-bit pixels.
  write_file(dir / "huge.tif", tiff_16bit_rgba(20000, 20000));
  EXPECT_EQ(load_image(dir / "huge.tif").error(), IMAGE_TOO_LARGE);
  // A 16 x 16 image whose header announces one 16384 x 16384 tile (2 GiB) is refused before
  // the tile buffer is allocated.
  write_file(dir / "bigtile.tif", tiff_16bit_rgba(16, 16, 16384, 16384));
  EXPECT_EQ(load_image(dir / "bigtile.tif").error(), IMAGE_TOO_LARGE);
  // Truncated files fail instead of decoding to made-up pixels or crashing.
  magick({"-size", "64x64", "plasma:fractal", "-type", "TrueColor", (dir / "whole.bmp").native()});
  magick({"-size", "64x64", "plasma:fractal", "-depth", "16", (dir / "whole.tif").native()});
  magick({"-size", "64x64", "plasma:fractal", "-type", "TrueColor", "bmp2:" + (dir / "os2.bmp").native()});
  magick({"-size", "64x64", "plasma:fractal", "-type", "TrueColor", (dir / "whole.tga").native()});
  magick({"-size", "64x64", "plasma:fractal", "-compress", "RLE", (dir / "rle.tga").native()});
  magick({"-size", "64x64", "plasma:fractal", (dir / "rle.hdr").native()});  // run-length scanlines
  for (const char* name : {"whole.bmp", "os2.bmp", "whole.tif", "whole.tga", "rle.tga", "rle.hdr"}) {
    const std::string bytes = read_file(dir / name);
    ASSERT_TRUE(load_image(dir / name).has_value()) << name;
    const std::string cut = std::string("cut-") + name;
    write_file(dir / cut, bytes.substr(0, bytes.size() / 2));
    EXPECT_FALSE(load_image(dir / cut).has_value()) << cut;
  }
  EXPECT_EQ(load_image(dir / "cut-whole.bmp").error(), "The BMP file is cut short");
  EXPECT_EQ(load_image(dir / "cut-os2.bmp").error(), "The BMP file is cut short");
  EXPECT_EQ(load_image(dir / "cut-whole.tga").error(), "The TGA file is cut short");
  EXPECT_EQ(load_image(dir / "cut-rle.tga").error(), "The TGA file is cut short");
  EXPECT_EQ(load_image(dir / "cut-rle.hdr").error(), "The Radiance HDR file is cut short");
  // A run-length scanline cut a few bytes short once kept the decoder reading forever.
  const std::string hdr = read_file(dir / "rle.hdr");
  write_file(dir / "short.hdr", hdr.substr(0, hdr.size() - 5));
  EXPECT_EQ(load_image(dir / "short.hdr").error(), "The Radiance HDR file is cut short");
  // Unknown extensions are never handed to the converter.
  write_file(dir / "notes.txt", "hello");
  EXPECT_EQ(load_image(dir / "notes.txt").error(), CONVERTER_FAILED);
}

// What load_image announces before decoding, which the analysis takes from its budget: the
// header's size in the layout the decoder delivers, capped at the per-image limit, which also
// stands for the sizes known only once converted; nothing for a file refused before decoding.
TEST(LoadImage, ExpectedDecodedBytesComeFromTheHeader) {
  const auto expected_decoded_bytes = [](const std::filesystem::path& path) {
    std::uint64_t bytes = 0;
    (void)load_image(path, [&](std::uint64_t announced) { bytes = announced; });
    return bytes;
  };
  TempDir dir;
  magick({"-size", "64x48", "xc:rgba(255,0,0,0.5)", "png32:" + (dir / "rgba.png").native()});
  magick({"-size", "64x48", "xc:gray50", "-type", "Grayscale", (dir / "grey.jpg").native()});
  write_jpeg(dir / "photo.png", to_rgb8(flat_rgba8(64, 48, 200, 10, 10)));
  write_exr(dir / "sky.exr", 2, 1, {"R", "G", "B"}, {0.5f, 0.5f, 0.5f, 1, 1, 1});
  magick({"-size", "2x2", "xc:red", "-alpha", "on", "-strip", "png64:" + (dir / "small.png").native()});
  write_file(dir / "huge.png", png_with_size(read_file(dir / "small.png"), 20000, 20000));
  write_file(dir / "cut.png", read_file(dir / "small.png").substr(0, 5));
  write_file(dir / "empty.png", "");
  write_file(dir / "art.psd", "8BPS not really");
  const struct {
    const char* file;
    std::uint64_t bytes;
  } cases[] = {
      {"rgba.png", 64 * 48 * 4},
      {"grey.jpg", 64 * 48},
      {"photo.png", 64 * 48 * 3},  // JPEG data by its signature
      {"sky.exr", 2 * 16},
      {"huge.png", MAX_DECODED_BYTES},
      {"art.psd", MAX_DECODED_BYTES},
      {"cut.png", 0},
      {"empty.png", 0},
      {"gone.png", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(expected_decoded_bytes(dir / c.file), c.bytes) << c.file;
}

// A BMP of 286 bytes: a 40-byte header announcing 8 x 14,483,462 24-bit pixels with the given
// compression, then 232 bytes of pixels.
std::string bmp_of_286_bytes(std::uint32_t compression) {
  std::string b = "BM";
  const auto u16 = [&](std::uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
  const auto u32 = [&](std::uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  u32(286), u32(0), u32(54);                 // file size, reserved, pixel data offset
  u32(40), u32(8), u32(14'483'462), u16(1);  // header size, width, height, planes
  u16(24), u32(compression), u32(0);         // bits per pixel, compression, data size
  u32(2835), u32(2835), u32(0), u32(0);      // resolution, palette
  b.append(232, '\0');
  return b;
}

// Each compression keeps to its own rules: uncompressed and bit-field data must hold every row
// (a few hundred bytes once decoded to 116 megapixels of black), run-length data is shorter by
// nature and still reaches the converter, and a compression outside the format is refused.
TEST(LoadImage, BmpCompressionsAreCheckedByTheirOwnRules) {
  TempDir dir;
  TempDir tmp;
  ConverterScope scope("/usr/bin/convert", tmp.path());
  magick({"-size", "64x48", "plasma:fractal", "-type", "Palette", "-compress", "RLE",
          "bmp3:" + (dir / "rle8.bmp").native()});
  magick({"-size", "64x48", "xc:rgba(255,0,0,0.5)", (dir / "bitfields.bmp").native()});
  magick({"-size", "64x48", "plasma:fractal", "-define", "bmp:subtype=RGB565", (dir / "rgb565.bmp").native()});
  const std::string bitfields = read_file(dir / "bitfields.bmp");
  ASSERT_EQ(bitfields[30], 3) << "BI_BITFIELDS";
  ASSERT_EQ(read_file(dir / "rle8.bmp")[30], 1) << "BI_RLE8";
  write_file(dir / "cut-bitfields.bmp", bitfields.substr(0, bitfields.size() - 64));
  write_file(dir / "probe.bmp", bmp_of_286_bytes(0xFFF90000));
  ASSERT_EQ(read_file(dir / "probe.bmp").size(), 286u);
  write_file(dir / "uncompressed.bmp", bmp_of_286_bytes(0));
  write_file(dir / "seven.bmp", bmp_of_286_bytes(7));
  const struct {
    const char* file;
    std::string error;  // empty: decodes to 64 x 48
    PixelLayout layout = PixelLayout::Rgb8;
  } cases[] = {
      {"rle8.bmp", ""},
      {"bitfields.bmp", "", PixelLayout::Rgba8},
      {"rgb565.bmp", ""},
      {"cut-bitfields.bmp", "The BMP file is cut short"},
      {"probe.bmp", "The BMP compression 0xFFF90000 isn't supported"},
      {"uncompressed.bmp", "The BMP file is cut short"},
      {"seven.bmp", "The BMP compression 0x00000007 isn't supported"},
  };
  for (const auto& c : cases) {
    const auto loaded = load_image(dir / c.file);
    if (!c.error.empty()) {
      ASSERT_FALSE(loaded.has_value()) << c.file << ": " << loaded->image.width << " x " << loaded->image.height;
      EXPECT_EQ(loaded.error(), c.error) << c.file;
      continue;
    }
    ASSERT_TRUE(loaded.has_value()) << c.file << ": " << loaded.error();
    EXPECT_EQ(loaded->image.width, 64u) << c.file;
    EXPECT_EQ(loaded->image.height, 48u) << c.file;
    EXPECT_EQ(loaded->image.layout, c.layout) << c.file;
  }
  EXPECT_TRUE(converter_leftovers(tmp.path()).empty());
}

}  // namespace
}  // namespace solvane::testing
