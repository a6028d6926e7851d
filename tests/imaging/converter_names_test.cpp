// The converter reads the file it is given, whatever characters ImageMagick would expand in its
// name; real PSD and TIFF files, made here with ImageMagick.
#include <gtest/gtest.h>

#include "imaging/converter.h"
#include "imaging/load_image.h"
#include "imaging/pixels.h"
#include "support/image_fixtures.h"
#include "support/test_support.h"

namespace solvane::testing {
namespace {

namespace fs = std::filesystem;

// Draws a 4x4 image of one colour into `name` (written under a plain name, then renamed, since
// ImageMagick would expand the "%" in an output name too).
void draw(const TempDir& dir, const std::string& name, const std::string& colour) {
  const std::string ext = fs::path(name).extension().string();
  magick({"-size", "4x4", "xc:" + colour, (dir / ("plain" + ext)).native()});
  fs::rename(dir / ("plain" + ext), dir / name);
}

std::string first_pixel(const Image& image) {
  const Image rgb = to_rgb8(image);
  return std::to_string(rgb.data[0]) + "," + std::to_string(rgb.data[1]) + "," + std::to_string(rgb.data[2]);
}

TEST(ConverterNames, PercentSignsAreTakenLiterally) {
  TempDir dir;
  TempDir tmp;
  ConverterScope scope("/usr/bin/convert", tmp.path() / "per%dcent");  // its own name too
  fs::create_directories(tmp.path() / "per%dcent");
  // "dust%d.psd" once read its neighbour "dust0.psd", and "%o" made "fifty%off.psd" unreadable.
  draw(dir, "dust0.psd", "red");
  draw(dir, "dust%d.psd", "blue");
  draw(dir, "fifty%off.psd", "lime");
  draw(dir, "scan0.tif", "red");
  draw(dir, "scan%d.tif", "blue");
  const std::pair<const char*, const char*> cases[] = {
      {"dust%d.psd", "0,0,255"}, {"fifty%off.psd", "0,255,0"}, {"dust0.psd", "255,0,0"}};
  for (const auto& [name, pixel] : cases) {
    const auto loaded = load_image(dir / name);
    ASSERT_TRUE(loaded.has_value()) << name << ": " << loaded.error();
    EXPECT_EQ(first_pixel(loaded->image), pixel) << name;
  }
  const auto tiff = convert_with_imagemagick(dir / "scan%d.tif", "tif");
  ASSERT_TRUE(tiff.has_value()) << tiff.error();
  EXPECT_EQ(first_pixel(*tiff), "0,0,255");
  EXPECT_TRUE(converter_leftovers(tmp.path() / "per%dcent").empty());
}

}  // namespace
}  // namespace solvane::testing
