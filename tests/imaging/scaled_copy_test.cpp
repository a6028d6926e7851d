/*
 * Tests fit_size, save_scaled_copy and the two resampling filters by writing files into temporary
 * directories and reading them back with load_image. fit_size scales the image so its longer side
 * equals the given side, keeping the aspect ratio and never going below one pixel.
 * save_scaled_copy creates missing directories and adds a .png extension when transparency is
 * kept, .jpg otherwise, then returns the written path or an OS error string.
 */
#include "imaging/scaled_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "imaging/load_image.h"
#include "imaging/pixels.h"
#include "imaging/resize.h"
#include "support/image_fixtures.h"
#include "support/test_support.h"

namespace solvane::testing {
namespace {

TEST(FitSize, KeepsTheAspectRatioAndNeverDropsBelowOnePixel) {
  struct Case {
    std::uint32_t w, h, side, ew, eh;
  };
  // Heights are rounded, not truncated: 600x10 at side 512 gives 10*512/600 = 8.53, so 9; 20000x10
  // gives 0.256, raised to 1. Small images are enlarged too, as 100x50 becomes 512x256.
  const Case cases[] = {
      {4000, 3000, 512, 512, 384}, {3000, 4000, 2400, 1800, 2400}, {1000, 10, 512, 512, 5},
      {5000, 20, 512, 512, 2},     {20000, 10, 512, 512, 1},       {600, 10, 512, 512, 9},
      {100, 50, 512, 512, 256},    {512, 512, 512, 512, 512},      {3, 2, 2, 2, 1},  // 1.333 rounds to 1
  };
  for (const auto& c : cases) EXPECT_EQ(fit_size(c.w, c.h, c.side), (Size{c.ew, c.eh})) << c.w << "x" << c.h;
}

TEST(SaveScaledCopy, SizesAndExtensions) {
  TempDir dir;
  struct Case {
    std::uint32_t w, h, side;
    bool transparent;
    std::uint32_t ew, eh;
  };
  // Unlike fit_size, save_scaled_copy does not enlarge: the 100x50 case stays 100x50.
  const Case cases[] = {
      {100, 50, 512, false, 100, 50}, {512, 300, 512, true, 512, 300},       {5000, 20, 512, false, 512, 2},
      {20000, 10, 512, true, 512, 1}, {3000, 4000, 2400, false, 1800, 2400},
  };
  for (const auto& c : cases) {
    // Every pixel has alpha 128, so the JPEG cases show that alpha is dropped and reads back as
    // 255.
    const Image img = flat_rgba8(c.w, c.h, 10, 200, 30, 128);
    auto path = save_scaled_copy(img, c.side, c.transparent, dir / "sub" / "deeper" / "hash", 82);
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_EQ(*path, dir / "sub" / "deeper" / (c.transparent ? "hash.png" : "hash.jpg"));
    auto back = load_image(*path);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(back->image.width, c.ew);
    EXPECT_EQ(back->image.height, c.eh);
    EXPECT_EQ(back->channels, c.transparent ? 4 : 3);
    // A flat colour stays that colour through resampling and conversion; alpha is kept, not composited.
    const Image px = to_rgba8(back->image);
    EXPECT_NEAR(px.data[0], 10, 3);
    EXPECT_NEAR(px.data[1], 200, 3);
    EXPECT_NEAR(px.data[2], 30, 3);
    EXPECT_EQ(px.data[3], c.transparent ? 128 : 255);
  }
}

TEST(SaveScaledCopy, WritesEightBitFromAnyDepthAndReplacesEarlierFiles) {
  TempDir dir;
  magick({"-size", "600x300", "xc:rgba(25%,50%,75%,0.5)", "-depth", "16", (dir / "deep.png").native()});
  auto deep = load_image(dir / "deep.png");
  ASSERT_TRUE(deep.has_value());
  ASSERT_EQ(deep->bit_depth, 16);
  // Junk already at the target path must be replaced, or load_image would fail on it.
  write_file(dir / "out" / "h.png", std::string(100000, 'x'));
  auto path = save_scaled_copy(deep->image, 512, true, dir / "out" / "h", 90);
  ASSERT_TRUE(path.has_value()) << path.error();
  auto back = load_image(*path);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(back->bit_depth, 8);
  EXPECT_EQ(back->image.width, 512u);
  EXPECT_EQ(back->image.height, 256u);
  // A quarter of 255 is 63.75 and half alpha is 127.5, which gives 64 and 128 after 16-bit values
  // become 8-bit.
  EXPECT_NEAR(back->image.data[0], 64, 1);
  EXPECT_NEAR(back->image.data[3], 128, 1);
}

TEST(SaveScaledCopy, ReportsFileSystemErrors) {
  TempDir dir;
  const Image img = flat_rgba8(4, 4, 1, 2, 3);
  write_file(dir / "file", "x");
  auto under_file = save_scaled_copy(img, 512, false, dir / "file" / "h", 82);
  ASSERT_FALSE(under_file.has_value());
  EXPECT_NE(under_file.error().find("(os error "), std::string::npos) << under_file.error();
  // Root ignores directory permissions, so the read-only case is checked only for other users.
  if (::geteuid() != 0) {
    std::filesystem::create_directories(dir / "ro");
    ::chmod((dir / "ro").c_str(), 0555);
    auto denied = save_scaled_copy(img, 512, false, dir / "ro" / "h", 82);
    ASSERT_FALSE(denied.has_value());
    // The error text is the system message followed by the errno value, here 13 for a denied
    // write.
    EXPECT_EQ(denied.error(), "Permission denied (os error 13)");
  }
  // An empty image is refused rather than written.
  EXPECT_FALSE(save_scaled_copy(Image{}, 512, false, dir / "z", 82).has_value());
}

TEST(Resize, TriangleFilterAveragesNeighbours) {
  // A 4x1 black/white pattern halves to mid grey; nearest keeps pure values.
  Image img = flat_rgba8(4, 1, 0, 0, 0);
  for (int x : {1, 3}) img.data[x * 4] = img.data[x * 4 + 1] = img.data[x * 4 + 2] = 255;
  const Image tri = resize_triangle_u8(img, 2, 1, 3);
  // The triangle filter blends neighbouring pixels into grey, while nearest copies one source
  // pixel and keeps 0 or 255.
  EXPECT_NEAR(tri.data[0], 128, 40);
  EXPECT_GT(tri.data[0], 60);
  const Image near = resize_nearest_u8(img, 2, 1, 3);
  EXPECT_TRUE(near.data[0] == 0 || near.data[0] == 255);
  // Same size is an exact copy.
  const Image same = resize_triangle_u8(img, 4, 1, 4);
  EXPECT_EQ(same.data, img.data);
}

}  // namespace
}  // namespace solvane::testing
