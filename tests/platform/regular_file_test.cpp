// Opening and reading the user's files: never blocking, regular files only, no read past the
// size seen at opening.
#include "platform/regular_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/test_support.h"

namespace solvane {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Every case runs under ends_promptly with the FIFO, so a blocking open of the pipe fails the test
// instead of hanging it.
TEST(RegularFile, OnlyRegularFilesOpenAndNothingWaits) {
  TempDir dir;
  testing::write_file(dir / "plain.png", "pixels");
  testing::make_fifo(dir / "pipe.png");
  fs::create_directories(dir / "folder.png");
  // A link to a device is refused by its type, like the FIFO.
  fs::create_symlink("/dev/zero", dir / "zero.png");
  fs::create_symlink(dir / "plain.png", dir / "link.png");

  struct Case {
    const char* name;
    bool opens;
    bool not_regular;
    std::string text;
  };
  const Case cases[] = {
      {"plain.png", true, false, ""},
      {"link.png", true, false, ""},  // links are followed
      {"pipe.png", false, true, NOT_A_REGULAR_FILE},
      {"zero.png", false, true, NOT_A_REGULAR_FILE},
      {"folder.png", false, true, "Is a directory (os error 21)"},
      {"gone.png", false, false, "No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    std::optional<std::expected<RegularFile, OpenFailure>> opened;
    ASSERT_TRUE(testing::ends_promptly([&] { opened = open_regular_file(dir / c.name); }, dir / "pipe.png")) << c.name;
    EXPECT_EQ(opened->has_value(), c.opens) << c.name;
    // An opened file has no error to check.
    if (c.opens) continue;
    EXPECT_EQ(opened->error().not_regular, c.not_regular) << c.name;
    EXPECT_EQ(opened->error().text, c.text) << c.name;
  }
  // Reading through the link gives the target's bytes.
  EXPECT_EQ(open_regular_file(dir / "link.png")->read_all().value(),
            (std::vector<std::uint8_t>{'p', 'i', 'x', 'e', 'l', 's'}));
}

TEST(RegularFile, ReadsStopAtTheSizeSeenWhenOpened) {
  TempDir dir;
  testing::write_file(dir / "growing.png", "0123456789");
  auto file = open_regular_file(dir / "growing.png");
  ASSERT_TRUE(file.has_value());
  // Grows the file after it was opened; the handle must keep the 10-byte size it saw.
  std::ofstream(dir / "growing.png", std::ios::app) << "and a great deal more";
  EXPECT_EQ(file->size(), 10u);
  const auto all = file->read_all();
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(std::string(all->begin(), all->end()), "0123456789");
  char buf[8];
  // From offset 6 only bytes 6 to 9 lie within that size, so 4 of the 8 requested come back; at 10
  // there are none.
  EXPECT_EQ(file->read_at(6, buf, sizeof buf), 4);
  EXPECT_EQ(file->read_at(10, buf, sizeof buf), 0);
}

}  // namespace
}  // namespace solvane
