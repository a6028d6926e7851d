// The loader and the header reader on things named like images that are no regular files.
#include <gtest/gtest.h>

#include "imaging/image_header.h"
#include "imaging/load_image.h"
#include "platform/regular_file.h"
#include "support/image_fixtures.h"
#include "support/test_support.h"

namespace solvane::testing {
namespace {

namespace fs = std::filesystem;

// A FIFO is refused at once, by the decoders and without being handed to the converter (which
// would wait on it); a link to a device is refused instead of being read.
TEST(SpecialFiles, AreRefusedWithoutWaitingOrReading) {
  TempDir dir;
  TempDir tmp;
  const fs::path pipe = dir / "pipe.png";
  make_fifo(pipe);
  fs::create_symlink(pipe, dir / "pipe.psd");
  fs::create_symlink("/dev/null", dir / "null.jpg");
  fs::create_symlink("/dev/null", dir / "null.heic");
  for (const char* name : {"pipe.png", "pipe.psd", "null.jpg", "null.heic"}) {
    std::expected<LoadedImage, std::string> loaded;
    ASSERT_TRUE(ends_promptly([&] { loaded = load_image(dir / name); }, pipe)) << name;
    ASSERT_FALSE(loaded.has_value()) << name;
    EXPECT_EQ(loaded.error(), NOT_A_REGULAR_FILE) << name;
    EXPECT_TRUE(converter_leftovers(tmp.path()).empty());
  }
  std::expected<Dimensions, std::string> header;
  ASSERT_TRUE(ends_promptly([&] { header = read_image_dimensions(pipe, "png"); }, pipe));
  EXPECT_EQ(header.error(), NOT_A_REGULAR_FILE);
  EXPECT_EQ(read_image_dimensions(dir / "null.jpg", "jpg").error(), NOT_A_REGULAR_FILE);
}

}  // namespace
}  // namespace solvane::testing
