#include "imaging/measures.h"

#include <gtest/gtest.h>

#include "support/image_fixtures.h"

namespace solvane::testing {
namespace {

ColorSample byte_color(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

std::vector<ColorSample> repeat(ColorSample c, size_t n) { return std::vector<ColorSample>(n, c); }

TEST(Palette, ClustersAndNearDuplicates) {
  EXPECT_EQ(extract_palette({byte_color(10, 127, 255)}), std::vector<std::string>{"#0A7FFF"});
  EXPECT_EQ(extract_palette(repeat(byte_color(40, 50, 60), 70000)), std::vector<std::string>{"#28323C"});

  // Two flat colours in equal shares: L1 distance 17 merges them, 18 keeps both.
  auto two = [](int delta) {
    std::vector<ColorSample> c = repeat(byte_color(100, 100, 100), 500);
    auto more = repeat(byte_color(100 + delta, 100, 100), 500);
    c.insert(c.end(), more.begin(), more.end());
    return extract_palette(c);
  };
  EXPECT_EQ(two(17).size(), 1u);
  EXPECT_EQ(two(18), (std::vector<std::string>{"#646464", "#766464"}));

  // Largest cluster first; five distinct greys give five colours.
  std::vector<ColorSample> greys;
  for (int i = 0; i < 5; ++i) {
    auto part = repeat(byte_color(i * 60, i * 60, i * 60), static_cast<size_t>(100 + i * 10));
    greys.insert(greys.end(), part.begin(), part.end());
  }
  EXPECT_EQ(extract_palette(greys), (std::vector<std::string>{"#F0F0F0", "#B4B4B4", "#787878", "#3C3C3C", "#000000"}));
}

TEST(Palette, HalvesRoundUp) {
  // Eight blacks take the four darkest seeds; 127 and 128 share the lightest one, whose
  // centre is exactly 127.5/255 and is written 80, not 7F.
  std::vector<ColorSample> c(8, byte_color(0, 0, 0));
  c.push_back(byte_color(127, 0, 0));
  c.push_back(byte_color(128, 0, 0));
  EXPECT_EQ(extract_palette(c), (std::vector<std::string>{"#000000", "#800000"}));
}

TEST(Palette, SeedsAndIterations) {
  // Ten greys, eight of them black: the lightest seed is the sample at 0.9 of the luma order
  // (250), so 100 and 250 end in clusters of their own; a seed at the ninth sample (100) would
  // put both in one cluster.
  std::vector<ColorSample> ten(8, byte_color(0, 0, 0));
  ten.push_back(byte_color(100, 100, 100));
  ten.push_back(byte_color(250, 250, 250));
  EXPECT_EQ(extract_palette(ten), (std::vector<std::string>{"#000000", "#646464", "#FAFAFA"}));

  // 29 blacks and a ramp 10, 30, ..., 230: the spare black centres take over the ramp's dark end
  // one step at a time, and the clusters settle only in the eighth iteration. Fewer iterations
  // leave other colours.
  std::vector<ColorSample> ramp(29, byte_color(0, 0, 0));
  for (int v = 10; v <= 230; v += 20) ramp.push_back(byte_color(v, v, v));
  EXPECT_EQ(extract_palette(ramp), (std::vector<std::string>{"#000000", "#BEBEBE", "#646464", "#282828", "#0A0A0A"}));
}

TEST(Palette, SamplingStep) {
  // With 8191 samples every one counts; with 8192 only every second. A colour placed only at
  // odd positions therefore disappears at 8192.
  auto list = [](size_t n) {
    std::vector<ColorSample> c(n, byte_color(0, 0, 0));
    for (size_t i = 1; i < n; i += 2) c[i] = byte_color(255, 255, 255);
    return c;
  };
  EXPECT_EQ(extract_palette(list(8191)).size(), 2u);
  EXPECT_EQ(extract_palette(list(8192)), std::vector<std::string>{"#000000"});
}

TEST(Orders, AreStable) {
  std::vector<ColorSample> s = {byte_color(255, 0, 0), byte_color(0, 0, 0), byte_color(255, 0, 1), byte_color(0, 0, 0)};
  s[3].b = 0.0;  // equal luma to s[1]
  s[1].r = 0.0;
  std::vector<ColorSample> sorted = s;
  sort_by_luma(sorted);
  EXPECT_EQ(sorted[0].b, s[1].b);
  EXPECT_DOUBLE_EQ(luma(byte_color(255, 255, 255)), (0.2126 + 0.7152) + 0.0722);
  std::vector<size_t> idx = {0, 1, 2, 3, 4};
  sort_by_count_descending(idx, {3, 5, 3, 5, 0});
  EXPECT_EQ(idx, (std::vector<size_t>{1, 3, 0, 2, 4}));
}

Image columns(std::uint32_t w, std::uint32_t h, std::uint32_t split) {
  Image img = flat_rgba8(w, h, 0, 0, 0);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = split; x < w; ++x)
      for (int c = 0; c < 3; ++c) img.data[(static_cast<size_t>(y) * w + x) * 4 + c] = 255;
  return img;
}

TEST(Seamless, Scores) {
  EXPECT_EQ(seamless_score(flat_rgba8(64, 64, 90, 30, 200)), 1.0);
  EXPECT_EQ(seamless_score(flat_rgba8(300, 7, 90, 30, 200)), 0.0);    // under 8 pixels high
  EXPECT_EQ(seamless_score(flat_rgba8(600, 10, 90, 30, 200)), 1.0);   // reduced to 512x9 and scored
  EXPECT_EQ(seamless_score(flat_rgba8(1000, 10, 90, 30, 200)), 0.0);  // 512x5
  // Left half black, right half white: every row's seam differs by 255, the interior never.
  EXPECT_EQ(seamless_score(columns(64, 16, 32)), 0.0);
  // Only the last column differs (red 30): E = 16 rows * 10, while no interior pair reaches
  // that column, so I = 0 and the ratio of 160 scores 0.
  Image img = flat_rgba8(16, 16, 0, 0, 0);
  for (std::uint32_t y = 0; y < 16; ++y) img.data[(y * 16 + 15) * 4] = 30;
  EXPECT_EQ(seamless_score(img), 0.0);
  // Uniform columns with grey values 0 0 0 6 0 6 0 v: per row E = v and I = (6 + 6 + v) / 3;
  // columns add nothing. v = 6: ratio 48/49 scores 1. v = 33: ratio 264*3/363 = 2.1818...,
  // score 1 - 0.5 * 0.9818... = 0.509.
  auto pattern = [](std::uint8_t v) {
    const std::uint8_t row[8] = {0, 0, 0, 6, 0, 6, 0, v};
    Image out = flat_rgba8(8, 8, 0, 0, 0);
    for (std::uint32_t y = 0; y < 8; ++y)
      for (std::uint32_t x = 0; x < 8; ++x)
        for (int c = 0; c < 3; ++c) out.data[(y * 8 + x) * 4 + c] = row[x];
    return out;
  };
  EXPECT_EQ(seamless_score(pattern(6)), 1.0);
  EXPECT_EQ(seamless_score(pattern(33)), 0.509);
}

TEST(Seamless, RoundsToThreeDecimals) {
  EXPECT_EQ(round3(0.5995), 0.6);
  EXPECT_EQ(round3(0.59949), 0.599);
  EXPECT_EQ(round3(0.0005), 0.001);
}

}  // namespace
}  // namespace solvane::testing
