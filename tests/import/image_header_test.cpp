// Image sizes read from file headers, for every format the import reads headers of.
#include <gtest/gtest.h>

#include <cstdint>

#include "imaging/image_header.h"
#include "imaging/load_image.h"
#include "library_fixture.h"

namespace solvane {
namespace {

using testing::make_image;
using testing::write_file;

// Low byte first: le32(2) gives 02 00 00 00. A negative int32 argument arrives in two's
// complement, so -10 becomes F6 FF FF FF.
std::string le32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}
std::string attribute(const std::string& name, const std::string& type, const std::string& value) {
  // An OpenEXR attribute is a NUL-ended name, a NUL-ended type, a 32-bit value size and the value.
  return name + '\0' + type + '\0' + le32(static_cast<std::uint32_t>(value.size())) + value;
}
// An OpenEXR header (no pixel data) whose data window is the given box.
std::string exr_header(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  // These are OpenEXR's magic number and a version field of 2.
  std::string h = le32(20000630) + le32(2);
  // This is a single channel named R with its pixel type, a linear flag with reserved bytes, x and
  // y sampling, and then the empty name that ends the channel list.
  h += attribute("channels", "chlist", std::string("R\0", 2) + le32(1) + le32(0) + le32(1) + le32(1) + '\0');
  h += attribute("compression", "compression", std::string(1, '\0'));
  // The box bounds are inclusive, so width is x1 - x0 + 1. (0,0,639,479) gives 640 × 480,
  // (-10,5,9,5) gives 20 × 1, and (5,5,4,4) has no pixels.
  h += attribute("dataWindow", "box2i", le32(x0) + le32(y0) + le32(x1) + le32(y1));
  // The final NUL ends the attribute list, and no pixel data follows.
  return h + '\0';
}

// Sizes, and the bytes per pixel the loader will need at least: exactly its layout's where the
// header tells (so an oversized image is refused before its file is read), never more.
TEST(ImageHeader, GeneratedImages) {
  testing::TempDir dir;
  struct Case {
    std::string name;
    std::vector<std::string> extra;
    std::string format;
    // This is false for alpha WebP and TGA. There the header bound may be smaller than the decoded
    // layout.
    bool exact = true;  // the header tells the decoded layout's size
  };
  const std::vector<Case> cases = {
      {"a.jpg", {}, ""},
      {"grey.jpg", {"-colorspace", "gray"}, ""},
      {"progressive.jpeg", {"-interlace", "Plane"}, ""},
      {"a.png", {}, ""},
      {"grey16.png", {"-colorspace", "gray", "-depth", "16"}, ""},
      {"rgba16.png", {"-alpha", "set", "-depth", "16"}, ""},
      {"palette.png", {}, "PNG8:"},
      {"a.tif", {}, ""},  // one bit depth per sample, stored apart from the entry
      {"grey.tif", {"-colorspace", "gray"}, ""},
      {"msb.tiff", {"-define", "tiff:endian=msb"}, ""},
      {"big.tif", {}, "TIFF64:"},
      {"lossy.webp", {}, ""},
      {"lossless.webp", {"-define", "webp:lossless=true"}, ""},
      {"alpha.webp", {"-alpha", "set", "-channel", "A", "-evaluate", "set", "50%"}, "", false},
      {"a.bmp", {}, ""},
      {"core.bmp", {}, "BMP2:"},
      {"a.gif", {}, ""},
      {"a.hdr", {}, ""},
      {"a.tga", {}, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = dir / c.name;
    // Every image is 37 by 23, made with the extra options and an optional output-format prefix.
    make_image(file, 37, 23, c.extra, c.format);
    // The text after the last dot is passed as the format, in the case it is written in.
    const auto ext = c.name.substr(c.name.rfind('.') + 1);
    const auto dims = read_image_dimensions(file, ext);
    ASSERT_TRUE(dims) << dims.error();
    EXPECT_EQ(dims->width, 37u);
    EXPECT_EQ(dims->height, 23u);
    const auto loaded = load_image(file);
    ASSERT_TRUE(loaded) << loaded.error();
    // Bytes per pixel are bit_depth / 8 * channels: a 16-bit RGBA PNG gives 16 / 8 * 4 = 8.
    const auto decoded = static_cast<std::uint32_t>(loaded->bit_depth / 8 * loaded->channels);
    if (c.exact) EXPECT_EQ(dims->min_pixel_bytes, decoded);
    else EXPECT_LE(dims->min_pixel_bytes, decoded);
  }
}

TEST(ImageHeader, HandMadeHeaders) {
  testing::TempDir dir;
  struct Case {
    std::string name;
    std::string bytes;
    std::uint32_t width, height;
  };
  // These are the BMP signature, file size 0, reserved 0, pixel offset 54, info header size 40,
  // width 300, and height -200 stored as unsigned. A negative height marks a top-down image, and
  // its size is expected as 200.
  std::string top_down_bmp = "BM" + le32(0) + le32(0) + le32(54) + le32(40) + le32(300) +
                             le32(static_cast<std::uint32_t>(-200));
  // In the HDR resolution line, the number after Y is the height and the number after X is the
  // width, in either order: "+X 64 -Y 32" is 64 × 32.
  const std::vector<Case> cases = {
      {"a.exr", exr_header(0, 0, 639, 479), 640, 480},
      {"window.exr", exr_header(-10, 5, 9, 5), 20, 1},
      {"a.hdr", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 480 +X 640\n", 640, 480},
      {"rgbe.hdr", "#?RGBE\n\n+Y 10 -X 20\n", 20, 10},
      {"x-major.hdr", "#?RADIANCE\nEXPOSURE=1.0\n\n+X 64 -Y 32\n", 64, 32},
      {"down.bmp", top_down_bmp, 300, 200},
  };
  for (const auto& c : cases) {
    write_file(dir / c.name, c.bytes);
    const auto dims = read_image_dimensions(dir / c.name, c.name.substr(c.name.rfind('.') + 1));
    ASSERT_TRUE(dims) << c.name << ": " << dims.error();
    EXPECT_EQ(dims->width, c.width) << c.name;
    EXPECT_EQ(dims->height, c.height) << c.name;
  }
}

TEST(ImageHeader, BrokenFilesGiveClearErrors) {
  testing::TempDir dir;
  make_image(dir / "real.png", 8, 8);
  make_image(dir / "real.jpg", 8, 8);
  const std::string png = testing::read_file(dir / "real.png");
  const std::string jpg = testing::read_file(dir / "real.jpg");
  struct Case {
    std::string name;
    std::string bytes;
    std::string ext;
    std::string error;
  };
  // badifd.tif points its first directory at offset 1000, past the end of an 8-byte file, which
  // reports as cut short. badres.hdr names Y twice.
  const std::vector<Case> cases = {
      {"empty.png", "", "png", "The PNG header is cut short"},
      {"cut.png", png.substr(0, 20), "png", "The PNG header is cut short"},
      {"text.png", std::string(40, 'x'), "png", "Not a PNG file"},
      {"jpeg-as.png", jpg, "png", "Not a PNG file"},
      {"cut.jpg", jpg.substr(0, 30), "jpg", "The JPEG header is cut short"},
      {"png-as.jpg", png, "jpg", "Not a JPEG file"},
      {"noframe.jpg", std::string("\xFF\xD8\xFF\xD9", 4), "jpg", "The JPEG file has no frame header"},
      {"cut.gif", "GIF89a", "gif", "The GIF header is cut short"},
      {"zero.gif", "GIF89a" + std::string(4, '\0'), "gif", "The GIF image has no pixels"},
      {"cut.tif", "II*\0", "tif", "The TIFF header is cut short"},
      {"badifd.tif", std::string("II*\0", 4) + le32(1000), "tif", "The TIFF header is cut short"},
      {"cut.webp", "RIFF", "webp", "The WebP header is cut short"},
      {"noexr.exr", exr_header(0, 0, 9, 9).substr(0, 30), "exr", "The OpenEXR header is cut short"},
      {"empty.exr", exr_header(5, 5, 4, 4), "exr", "The OpenEXR image has no pixels"},
      {"nores.hdr", "#?RADIANCE\n\n", "hdr", "The Radiance HDR header is cut short"},
      {"badres.hdr", "#?RADIANCE\n\n-Y 10 -Y 20\n", "hdr", "The Radiance HDR file has a corrupt resolution line"},
      {"nothdr.hdr", "P6\n1 1\n255\n", "hdr", "Not a Radiance HDR file"},
      {"text.tga", std::string(18, 'x'), "tga", "Not a TGA file"},
      {"text.bmp", "BX" + std::string(30, '\0'), "bmp", "Not a BMP file"},
  };
  for (const auto& c : cases) {
    write_file(dir / c.name, c.bytes);
    const auto dims = read_image_dimensions(dir / c.name, c.ext);
    ASSERT_FALSE(dims) << c.name;
    EXPECT_EQ(dims.error(), c.error) << c.name;
  }
  const auto missing = read_image_dimensions(dir / "gone.png", "png");
  ASSERT_FALSE(missing);
  // OS errors are reported as the system message followed by the errno in parentheses.
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  // psd has no header reader, so even a valid PNG read under that format gives an error.
  EXPECT_FALSE(read_image_dimensions(dir / "real.png", "psd"));
}

}  // namespace
}  // namespace solvane
