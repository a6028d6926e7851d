/*
 * Checks two things: that texture changes are batched into "textures-upserted" events, and that
 * the missing-file scan sets each texture's flag from the disk. Each test gets a fresh library
 * behind a lock, a set of dirty ids and an event log. notify_textures_upserted reloads the dirty
 * ids and emits one payload, then leaves the set empty. It returns false only when it had nothing
 * to announce. scan_missing_files writes each texture's flag and marks an id dirty only when the
 * flag's value changes.
 */
#include <gtest/gtest.h>

#include "db/db_handle.h"
#include "db/dirty_ids.h"
#include "db/library.h"
#include "db/missing_scan.h"
#include "db/texture_notifier.h"
#include "support/test_support.h"
#include "support/texture_rows.h"

namespace solvane {
namespace {

namespace fs = std::filesystem;
using testing::EventLog;
using testing::TempDir;

struct Fixture {
  TempDir dir;
  // This member must follow dir, because members are built in declaration order and the library is
  // opened inside that folder.
  DbHandle db = make_shared_locked<db::Connection>(db::open_library(dir.path()));
  DirtyHandle dirty = make_shared_locked<DirtyIds>();
  EventLog log;

  // The path is also used as the hash, so every inserted texture gets its own hash.
  std::int64_t insert(const std::string& path, int missing = 0) {
    auto conn = db->lock();
    return testing::insert_texture(*conn, {.path = path, .hash = path, .missing = missing});
  }
  void exec(const std::string& sql) { db->lock()->exec(sql); }
  // When no row has this id, the test fails through EXPECT rather than by throwing.
  std::int64_t missing_of(std::int64_t id) {
    auto conn = db->lock();
    db::Statement s = conn->prepare("SELECT missing FROM textures WHERE id = ?1");
    s.bind(1, id);
    EXPECT_TRUE(s.step());
    return s.get_i64(0);
  }
};

TEST(Notifier, QuietSetEmitsNothing) {
  Fixture f;
  EXPECT_FALSE(notify_textures_upserted(f.log.emitter(), f.db, f.dirty));
  EXPECT_TRUE(f.log.events().empty());
}

TEST(Notifier, ManyChangesBecomeOneRecordWithTheLatestState) {
  Fixture f;
  const auto id = f.insert("/x");
  const auto gone = f.insert("/y");
  // Five updates mark the same id, and the set keeps it once. The result is one record, with the
  // last rating, 5.
  for (int i = 1; i <= 5; ++i) {
    f.exec("UPDATE textures SET rating = " + std::to_string(i));
    mark_dirty(f.dirty, id);
  }
  mark_dirty(f.dirty, gone);
  // The deleted texture is still dirty but has no row to load, so the payload leaves it out.
  f.exec("DELETE FROM textures WHERE id = " + std::to_string(gone));

  EXPECT_TRUE(notify_textures_upserted(f.log.emitter(), f.db, f.dirty));
  const auto payloads = f.log.payloads("textures-upserted");
  ASSERT_EQ(payloads.size(), 1u);
  // Offset 2 comes just after the opening "[{", so the kept texture's id is the first key of the
  // first record.
  EXPECT_EQ(payloads[0].find("\"id\":" + std::to_string(id)), 2u);
  EXPECT_NE(payloads[0].find("\"rating\":5"), std::string::npos);
  EXPECT_EQ(payloads[0].find("\"id\":" + std::to_string(gone)), std::string::npos);
  EXPECT_TRUE(f.dirty->lock()->empty());
}

TEST(Notifier, FailedLoadEmitsEmptyBatchAndDropsTheIds) {
  Fixture f;
  const auto id = f.insert("/x");
  f.exec("UPDATE textures SET title = X'00'");  // a blob where a text is required
  mark_dirty(f.dirty, id);
  // Loading fails on the blob, yet an empty batch "[]" goes out and the ids are dropped, so the
  // next call has nothing to announce.
  EXPECT_TRUE(notify_textures_upserted(f.log.emitter(), f.db, f.dirty));
  EXPECT_EQ(f.log.payloads("textures-upserted"), std::vector<std::string>{"[]"});
  EXPECT_FALSE(notify_textures_upserted(f.log.emitter(), f.db, f.dirty));
}

TEST(Notifier, ThreadAnnouncesWithinAPeriod) {
  Fixture f;
  const auto id = f.insert("/x");
  // The thread is detached because the test never joins it. The lambda captures its own copies of
  // the emitter and both handles.
  std::thread([e = f.log.emitter(), db = f.db, d = f.dirty] { run_textures_upserted_notifier(e, db, d); }).detach();
  mark_dirty(f.dirty, id);
  EXPECT_TRUE(f.log.wait_for([](const auto& ev) { return !ev.empty(); }));
  EXPECT_EQ(f.log.events().at(0).first, "textures-upserted");
}

TEST(MissingScan, FlagsFollowTheDisk) {
  Fixture f;
  const fs::path present = f.dir / "present.png";
  testing::write_file(present, "x");
  fs::create_directories(f.dir / "folder");
  // This link points at a file that does not exist, so the scan must count it as missing.
  fs::create_symlink(f.dir / "nothing.png", f.dir / "dangling.png");

  struct Case {
    std::string name;
    std::string path;
    int stored;
    int expected;
    bool marked;
  };
  // stored is the flag before the scan and expected is the flag after it. marked is true only when
  // the value changes, so a stored 2 counts as a change whether or not the file exists.
  const std::vector<Case> cases = {
      {"reappeared", present.string(), 1, 0, true},
      {"still there", present.string(), 0, 0, false},
      {"moved away", (f.dir / "moved.png").string(), 0, 1, true},
      {"still gone", (f.dir / "moved.png").string(), 1, 1, false},
      {"dangling link", (f.dir / "dangling.png").string(), 0, 1, true},
      {"folder counts as present", (f.dir / "folder").string(), 1, 0, true},
      {"stored 2, file present", present.string(), 2, 0, true},
      {"stored 2, file gone", (f.dir / "moved.png").string(), 2, 1, true},
      {"NUL in path", std::string("/tmp\0x", 6), 0, 1, true},
  };
  std::vector<std::int64_t> ids;
  for (size_t i = 0; i < cases.size(); ++i) {
    auto conn = f.db->lock();
    ids.push_back(testing::insert_texture(*conn, {.path = cases[i].path, .missing = cases[i].stored}));
  }
  scan_missing_files(f.db, f.dirty);
  // The set is copied out, so the checks below do not keep it locked.
  const DirtyIds marked = *f.dirty->lock();
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(f.missing_of(ids[i]), cases[i].expected) << cases[i].name;
    EXPECT_EQ(marked.count(ids[i]) == 1, cases[i].marked) << cases[i].name;
  }
}

TEST(MissingScan, EmptyLibraryChangesNothing) {
  Fixture f;
  scan_missing_files(f.db, f.dirty);
  EXPECT_TRUE(f.dirty->lock()->empty());
}

}  // namespace
}  // namespace solvane
