// Files changed where they lie: a record counts as present only while the file at its path
// holds its contents, and deciding that hashes a file only when its size or time changed.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "library_fixture.h"
#include "platform/files.h"
#include "platform/hashing.h"

namespace solvane {
namespace {

namespace fs = std::filesystem;
using testing::TempLibrary;
using testing::write_file;

struct Outcome {
  std::uint64_t added, duplicates, relinked;
  bool operator==(const Outcome&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "added " << o.added << " duplicates " << o.duplicates << " relinked " << o.relinked;
}
Outcome outcome(const ImportStatus& s) { return {s.added, s.duplicates, s.relinked}; }

const testing::TextureRow* row_of(const std::vector<testing::TextureRow>& rows, const std::string& contents) {
  for (const auto& r : rows)
    if (r.hash == hash_bytes(contents)) return &r;
  return nullptr;
}

void set_mtime(const fs::path& p, time_t seconds) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

// dust.png holds A, is overwritten with B and imported again: A's record no longer shows the
// file; a backup copy of A then brings A's record back instead of counting as a duplicate.
TEST(EditedInPlace, OverwrittenAndImportedAgain) {
  TempLibrary lib;
  const fs::path dust = lib.files() / "lib" / "dust.png";
  write_file(dust, "contents A");
  lib.import({dust});
  const auto a_id = row_of(lib.rows(), "contents A")->id;
  lib.take_dirty();

  write_file(dust, "contents B, longer");
  lib.import({dust});
  EXPECT_EQ(outcome(lib.status()), (Outcome{1, 0, 0}));
  auto rows = lib.rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(row_of(rows, "contents A")->missing, 1);
  EXPECT_EQ(row_of(rows, "contents B, longer")->missing, 0);
  EXPECT_EQ(lib.take_dirty(), (std::vector<std::int64_t>{a_id, row_of(rows, "contents B, longer")->id}));

  const fs::path backup = lib.files() / "backup" / "dust.png";
  write_file(backup, "contents A");
  lib.import({backup});
  EXPECT_EQ(outcome(lib.status()), (Outcome{0, 0, 1}));
  rows = lib.rows();
  EXPECT_EQ(row_of(rows, "contents A")->path, backup.string());
  EXPECT_EQ(row_of(rows, "contents A")->missing, 0);
}

// dust.png (A) changes where it lies and is not imported again; then a copy of A elsewhere is.
// Whether dust.png still holds A decides between relinking and a duplicate, and the file there
// is hashed only when its size or time differ from the record's.
TEST(EditedInPlace, CopyOfTheOldContentsAfterTheFileChanged) {
  struct Case {
    const char* name;
    const char* now_holds;
    time_t now_time;
    Outcome outcome;
    bool stays;  // the record keeps dust.png (else it moves to the copy)
  };
  const Case cases[] = {
      // Same size: only the time tells, so dust.png is hashed, and holds other contents.
      {"edited", "contents B", 1'100'000'000, {0, 0, 1}, false},
      // Hashed too, and found unchanged: the record takes the new time, sparing the next look.
      {"touched", "contents A", 1'100'000'000, {0, 1, 0}, true},
      // The cheap decision: an unchanged size and time are trusted without reading the file.
      {"swapped under the same size and time", "contents Z", 1'000'000'000, {0, 1, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempLibrary lib;
    const fs::path dust = lib.files() / "dust.png";
    write_file(dust, "contents A");
    set_mtime(dust, 1'000'000'000);
    lib.import({dust});
    write_file(dust, c.now_holds);
    set_mtime(dust, c.now_time);
    const fs::path copy = lib.files() / "copy.png";
    write_file(copy, "contents A");
    lib.import({copy});
    EXPECT_EQ(outcome(lib.status()), c.outcome);
    const auto rows = lib.rows();
    ASSERT_EQ(rows.size(), 1u);
    const fs::path& kept = c.stays ? dust : copy;
    EXPECT_EQ(rows[0].path, kept.string());
    EXPECT_EQ(rows[0].missing, 0);
    EXPECT_EQ(rows[0].mtime, stat_follow(kept)->st_mtim.tv_sec);  // the time of the file it names
  }
}

}  // namespace
}  // namespace solvane
