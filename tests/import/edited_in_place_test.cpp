// Files changed where they lie: a record counts as present while something exists at its path,
// whatever that file holds now, and a duplicate writes nothing.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>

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

// dust.png holds A, is overwritten with B and imported again: B is added beside A's record,
// which keeps the path and is neither changed nor announced; a backup copy of A is then a
// duplicate, since something still stands at A's path.
TEST(EditedInPlace, OverwrittenAndImportedAgain) {
  TempLibrary lib;
  const fs::path dust = lib.files() / "lib" / "dust.png";
  write_file(dust, "contents A");
  lib.import({dust});
  const testing::TextureRow a = *row_of(lib.rows(), "contents A");
  lib.take_dirty();

  write_file(dust, "contents B, longer");
  lib.import({dust});
  EXPECT_EQ(outcome(lib.status()), (Outcome{1, 0, 0}));
  auto rows = lib.rows();
  ASSERT_EQ(rows.size(), 2u);
  const auto* b = row_of(rows, "contents B, longer");
  EXPECT_EQ(b->path, dust.string());
  EXPECT_EQ(lib.take_dirty(), std::vector<std::int64_t>{b->id});
  const auto* a_now = row_of(rows, "contents A");
  EXPECT_EQ(a_now->path, dust.string());
  EXPECT_EQ(a_now->missing, 0);

  const fs::path backup = lib.files() / "backup" / "dust.png";
  write_file(backup, "contents A");
  lib.import({backup});
  EXPECT_EQ(outcome(lib.status()), (Outcome{0, 1, 0}));
  EXPECT_EQ(row_of(lib.rows(), "contents A")->path, a.path);
  EXPECT_TRUE(lib.take_dirty().empty());
}

// dust.png (A) changes where it lies and is not imported again; then a copy of A elsewhere is.
// Whatever now stands at dust.png, the copy is a duplicate and the record stays as it was:
// its path, size and time.
TEST(EditedInPlace, CopyOfTheOldContentsAfterTheFileChanged) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;
  };
  const Case cases[] = {
      {"edited",
       [](const fs::path& p) {
         write_file(p, "contents B");
         set_mtime(p, 1'100'000'000);
       }},
      {"touched", [](const fs::path& p) { set_mtime(p, 1'100'000'000); }},
      {"swapped under the same size and time",
       [](const fs::path& p) {
         write_file(p, "contents Z");
         set_mtime(p, 1'000'000'000);
       }},
      {"grown", [](const fs::path& p) { write_file(p, "contents A and a good deal more"); }},
      {"replaced by a folder",
       [](const fs::path& p) {
         fs::remove(p);
         fs::create_directories(p);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempLibrary lib;
    const fs::path dust = lib.files() / "dust.png";
    write_file(dust, "contents A");
    set_mtime(dust, 1'000'000'000);
    lib.import({dust});
    const auto before = lib.rows();
    lib.take_dirty();
    c.change(dust);
    const fs::path copy = lib.files() / "copy.png";
    write_file(copy, "contents A");
    lib.import({copy});
    EXPECT_EQ(outcome(lib.status()), (Outcome{0, 1, 0}));
    const auto rows = lib.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].path, dust.string());
    EXPECT_EQ(rows[0].missing, 0);
    EXPECT_EQ(rows[0].file_size, before[0].file_size);
    EXPECT_EQ(rows[0].mtime, before[0].mtime);
    EXPECT_TRUE(lib.take_dirty().empty());
  }
}

}  // namespace
}  // namespace solvane
