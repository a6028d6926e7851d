// Files changed where they lie: a record counts as present only while the file at its path
// holds its contents, and deciding that hashes a file only when its size or time changed.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "import/hashing.h"
#include "library_fixture.h"
#include "platform/files.h"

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

// Edited where it lies and never imported again: a copy of the old contents relinks the record.
TEST(EditedInPlace, BackupOfTheOldContentsRelinks) {
  TempLibrary lib;
  const fs::path dust = lib.files() / "dust.png";
  write_file(dust, "contents A");
  lib.import({dust});
  write_file(dust, "contents B");  // same size: only the time tells, so the file is hashed
  set_mtime(dust, 1'000'000'000);
  const fs::path backup = lib.files() / "backup.png";
  write_file(backup, "contents A");
  lib.import({backup});
  EXPECT_EQ(outcome(lib.status()), (Outcome{0, 0, 1}));
  const auto rows = lib.rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].path, backup.string());
  EXPECT_EQ(rows[0].mtime, stat_follow(backup)->st_mtim.tv_sec);  // the size and time of its new file
}

// A file only touched still holds its contents: a copy elsewhere is a duplicate, and the record
// takes the new time, so the next look needs no hashing.
TEST(EditedInPlace, TouchedFileStaysPresent) {
  TempLibrary lib;
  const fs::path dust = lib.files() / "dust.png";
  write_file(dust, "contents A");
  set_mtime(dust, 1'000'000'000);
  lib.import({dust});
  set_mtime(dust, 1'100'000'000);
  const fs::path copy = lib.files() / "copy.png";
  write_file(copy, "contents A");
  lib.import({copy});
  EXPECT_EQ(outcome(lib.status()), (Outcome{0, 1, 0}));
  const auto rows = lib.rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].path, dust.string());
  EXPECT_EQ(rows[0].mtime, 1'100'000'000);
}

// The cheap decision: with the size and time as recorded, the file at the record's path is not
// read at all, even when (unusually) its contents were swapped under the same size and time.
TEST(EditedInPlace, UnchangedSizeAndTimeAreTrustedWithoutHashing) {
  TempLibrary lib;
  const fs::path dust = lib.files() / "dust.png";
  write_file(dust, "contents A");
  set_mtime(dust, 1'000'000'000);
  lib.import({dust});
  write_file(dust, "contents Z");
  set_mtime(dust, 1'000'000'000);
  const fs::path copy = lib.files() / "copy.png";
  write_file(copy, "contents A");
  lib.import({copy});
  EXPECT_EQ(outcome(lib.status()), (Outcome{0, 1, 0}));
}

}  // namespace
}  // namespace solvane
