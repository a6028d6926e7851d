// The per-file job's four outcomes, run through the real worker on a temporary library.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "import/import_file.h"
#include "library_fixture.h"
#include "platform/files.h"
#include "platform/hashing.h"

namespace solvane {
namespace {

namespace fs = std::filesystem;
using testing::TempLibrary;
using testing::write_file;

struct Counts {
  std::uint64_t found, added, duplicates, relinked, failed, to_analyze;
  bool operator==(const Counts&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Counts& c) {
  return os << "found " << c.found << " added " << c.added << " duplicates " << c.duplicates << " relinked "
            << c.relinked << " failed " << c.failed << " to_analyze " << c.to_analyze;
}
Counts counts(const ImportStatus& s) { return {s.found, s.added, s.duplicates, s.relinked, s.failed, s.to_analyze}; }

// One library through a sequence of imports; each step checks the counters and the rows.
TEST(ImportFile, OutcomesOverOneLibrary) {
  TempLibrary lib;
  const fs::path original = lib.files() / "Rusty_Metal_4K.png";
  write_file(original, "rusty metal pixels");

  // New: a row with the derived title, category, tags and file facts. Its contents are no
  // image, so its analysis fails: stored on the row, not counted as a failed import.
  lib.import({original});
  EXPECT_EQ(counts(lib.status()), (Counts{1, 1, 0, 0, 0, 1}));
  EXPECT_EQ(lib.status().analyzed, 1u);
  auto rows = lib.rows();
  ASSERT_EQ(rows.size(), 1u);
  const auto id = rows[0].id;
  EXPECT_EQ(rows[0].path, original.string());
  EXPECT_EQ(rows[0].hash, hash_bytes("rusty metal pixels"));
  EXPECT_EQ(rows[0].title, "Rusty Metal");
  EXPECT_EQ(rows[0].file_name, "Rusty_Metal_4K.png");
  EXPECT_EQ(rows[0].format, "PNG");
  EXPECT_EQ(rows[0].width, std::nullopt);  // header unreadable: the import goes on
  EXPECT_EQ(rows[0].file_size, 18);
  EXPECT_EQ(rows[0].mtime, static_cast<std::int64_t>(stat_follow(original)->st_mtim.tv_sec));
  EXPECT_NEAR(static_cast<double>(rows[0].imported_at), static_cast<double>(unix_now()), 5.0);
  EXPECT_EQ(rows[0].category, "Rust");
  EXPECT_EQ(rows[0].category_source, "filename");
  EXPECT_EQ(rows[0].tags, (std::vector<std::string>{"metal", "rust"}));
  EXPECT_EQ(lib.take_dirty(), std::vector<std::int64_t>{id});

  // Same file again: a duplicate, nothing written or marked.
  lib.import({original});
  EXPECT_EQ(counts(lib.status()), (Counts{1, 0, 1, 0, 0, 0}));
  EXPECT_EQ(lib.take_dirty(), std::vector<std::int64_t>{});

  // A copy elsewhere while the original still exists: a duplicate too.
  const fs::path copy = lib.files() / "copies" / "Other_Name.png";
  write_file(copy, "rusty metal pixels");
  lib.import({copy});
  EXPECT_EQ(counts(lib.status()), (Counts{1, 0, 1, 0, 0, 0}));
  EXPECT_EQ(lib.rows().size(), 1u);
  fs::remove(copy);

  // Moved and renamed: relinked, keeps what the old name gave, not analysed again.
  const fs::path moved = lib.files() / "moved" / "Wood_Plank.png";
  fs::create_directories(moved.parent_path());
  fs::rename(original, moved);
  lib.import({moved});
  EXPECT_EQ(counts(lib.status()), (Counts{1, 0, 0, 1, 0, 0}));
  rows = lib.rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, id);
  EXPECT_EQ(rows[0].path, moved.string());
  EXPECT_EQ(rows[0].title, "Rusty Metal");
  EXPECT_EQ(rows[0].category, "Rust");
  EXPECT_EQ(lib.take_dirty(), std::vector<std::int64_t>{id});

  // Flagged missing while the file is back at the same place: relinked, flag cleared.
  lib.exec("UPDATE textures SET missing = 1");
  lib.import({moved});
  EXPECT_EQ(counts(lib.status()), (Counts{1, 0, 0, 1, 0, 0}));
  rows = lib.rows();
  EXPECT_EQ(rows[0].path, moved.string());
  EXPECT_EQ(rows[0].missing, 0);

  // The stored path names nothing any more: the copy elsewhere is relinked.
  const fs::path elsewhere = lib.files() / "elsewhere.png";
  fs::rename(moved, elsewhere);
  lib.import({elsewhere});
  EXPECT_EQ(counts(lib.status()), (Counts{1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(lib.rows()[0].path, elsewhere.string());
  lib.take_dirty();
}

// Every file is read and hashed, also one at a known path with the size and time stored:
// contents swapped behind the library's back with both kept are found and added.
TEST(ImportFile, AKnownFileIsReadAgain) {
  TempLibrary lib;
  const fs::path file = lib.files() / "Dust_Overlay.png";
  write_file(file, "dust pixels 1");
  lib.import({file});
  const auto before = lib.rows();
  ASSERT_EQ(before.size(), 1u);

  const struct stat st = *stat_follow(file);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  write_file(file, "dust pixels 2");  // same size
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);
  lib.import({file, lib.files()});  // named directly and inside its folder: one file
  EXPECT_EQ(counts(lib.status()), (Counts{1, 1, 0, 0, 0, 1}));
  ASSERT_EQ(lib.rows().size(), 2u);

  // Unchanged since: a duplicate. A record marked missing is not taken as the file: relinked.
  lib.import({file});
  EXPECT_EQ(counts(lib.status()), (Counts{1, 0, 1, 0, 0, 0}));
  lib.exec("UPDATE textures SET missing = 1 WHERE hash = '" + hash_bytes("dust pixels 2") + "'");
  lib.import({file});
  EXPECT_EQ(counts(lib.status()), (Counts{1, 0, 0, 1, 0, 0}));
}

TEST(ImportFile, TwoIdenticalFilesInOneRequest) {
  TempLibrary lib;
  for (int round = 0; round < 5; ++round) {
    const fs::path a = lib.files() / std::to_string(round) / "a.png";
    const fs::path b = lib.files() / std::to_string(round) / "b.png";
    write_file(a, "same " + std::to_string(round));
    write_file(b, "same " + std::to_string(round));
    lib.import({a, b});
    EXPECT_EQ(counts(lib.status()), (Counts{2, 1, 1, 0, 0, 1})) << "round " << round;
  }
  EXPECT_EQ(lib.rows().size(), 5u);
}

TEST(ImportFile, OddFilesAreInsertedWithWhatCanBeKnown) {
  TempLibrary lib;
  const fs::path empty = lib.files() / "empty.jpg";
  const fs::path psd = lib.files() / "layers.PSD";
  const fs::path bad_name = lib.files() / "gr\xff"
                                          "ain.png";
  write_file(empty, "");
  write_file(psd, "8BPS not really");
  write_file(bad_name, "bad name");
  testing::make_image(lib.files() / "real.PNG", 40, 30);
  lib.import({lib.files()});
  // All four are added and analysed (only the real image's analysis succeeds).
  EXPECT_EQ(counts(lib.status()), (Counts{4, 4, 0, 0, 0, 4}));
  EXPECT_EQ(lib.status().analyzed, 4u);
  const auto rows = lib.rows();
  ASSERT_EQ(rows.size(), 4u);
  for (const auto& r : rows) {
    if (r.file_name == "empty.jpg") {
      EXPECT_EQ(r.hash, hash_bytes(""));
      EXPECT_EQ(r.file_size, 0);
      EXPECT_EQ(r.width, std::nullopt);
    } else if (r.file_name == "layers.PSD") {
      EXPECT_EQ(r.format, "PSD");
      EXPECT_EQ(r.width, std::nullopt);
      EXPECT_EQ(r.title, "Layers");
    } else if (r.file_name == "real.PNG") {
      EXPECT_EQ(r.width, 40);
      EXPECT_EQ(r.height, 30);
    } else {
      EXPECT_EQ(r.file_name, "");
      EXPECT_EQ(r.title, "Untitled");
      EXPECT_EQ(r.path, (lib.files() / "gr\uFFFDain.png").string());
      EXPECT_EQ(r.category, std::nullopt);
    }
  }
}

// The failures, each with its reason and without a trace in the database.
TEST(ImportFile, FailuresAreCountedWithTheirReason) {
  TempLibrary lib;
  const ImportShares shares = lib.shares();
  const AddedIds added_ids = make_shared_locked<std::vector<std::int64_t>>();

  import_file(lib.files() / "gone.png", shares, added_ids);
  const fs::path folder = lib.files() / "folder.png";
  fs::create_directories(folder);
  import_file(folder, shares, added_ids);
  auto s = lib.status();
  EXPECT_EQ(s.failed, 2u);
  ASSERT_EQ(s.failures.size(), 2u);
  EXPECT_EQ(s.failures[0].path, (lib.files() / "gone.png").string());
  EXPECT_EQ(s.failures[0].reason, "No such file or directory (os error 2)");
  EXPECT_EQ(s.failures[1].reason, "Is a directory (os error 21)");

  if (::geteuid() != 0) {  // the superuser reads everything
    const fs::path locked = lib.files() / "locked.png";
    write_file(locked, "secret");
    fs::permissions(locked, fs::perms::none);
    import_file(locked, shares, added_ids);
    EXPECT_EQ(lib.status().failures.back().reason, "Permission denied (os error 13)");
    fs::permissions(locked, fs::perms::owner_all);
  }

  // A tag that cannot be inserted takes its texture with it.
  lib.exec("CREATE TRIGGER no_tags BEFORE INSERT ON tags BEGIN SELECT RAISE(ABORT, 'tags refused'); END");
  const fs::path grain = lib.files() / "grain.png";
  write_file(grain, "grain");
  const auto before = lib.status().failed;
  import_file(grain, shares, added_ids);
  s = lib.status();
  EXPECT_EQ(s.failed, before + 1);
  EXPECT_EQ(s.failures.back().reason, "tags refused");
  EXPECT_EQ(lib.rows().size(), 0u);
  EXPECT_TRUE(added_ids->lock()->empty());
  EXPECT_TRUE(lib.take_dirty().empty());

  // SQLite's message when the lookup itself fails.
  lib.exec("DROP TRIGGER no_tags; ALTER TABLE textures RENAME TO old_textures");
  import_file(grain, shares, added_ids);
  EXPECT_EQ(lib.status().failures.back().reason, "no such table: textures");
}

// Any constraint failure of the insert counts as a duplicate, not as a failure.
TEST(ImportFile, ConstraintOnInsertCountsAsDuplicate) {
  TempLibrary lib;
  lib.exec("CREATE TRIGGER refuse BEFORE INSERT ON textures BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const fs::path file = lib.files() / "dust.png";
  write_file(file, "dust");
  lib.import({file});
  EXPECT_EQ(counts(lib.status()), (Counts{1, 0, 1, 0, 0, 0}));
  EXPECT_TRUE(lib.status().failures.empty());
  EXPECT_TRUE(lib.rows().empty());
}

}  // namespace
}  // namespace solvane
