#include "app/setup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "db/library.h"
#include "import/worker.h"
#include "support/image_fixtures.h"
#include "support/test_support.h"
#include "support/texture_rows.h"

namespace solvane {
namespace {

namespace fs = std::filesystem;
using testing::EventLog;
using testing::TempDir;

TEST(Setup, PoolSizeRule) {
  const std::pair<std::optional<long>, size_t> cases[] = {{std::nullopt, 3}, {0L, 3}, {1L, 1}, {2L, 1}, {3L, 2},
                                                          {4L, 3},           {7L, 6}, {8L, 6}, {12L, 6}};
  for (const auto& [n, threads] : cases) EXPECT_EQ(analysis_pool_size(n), threads) << n.value_or(-1);
  EXPECT_EQ(analysis_thread_name(0), "analysis-0");
  EXPECT_EQ(analysis_thread_name(12), "analysis-12");
}

TEST(Setup, LaunchPathsKeepExistingOnesInOrderMadeAbsolute) {
  TempDir dir;
  testing::write_file(dir / "a.png", "x");
  fs::create_directories(dir / "folder");
  fs::create_symlink(dir / "a.png", dir / "link.png");
  const fs::path cwd = fs::current_path();
  fs::current_path(dir.path());
  const auto paths = launch_paths(
      {"solvane", "a.png", "missing.png", "folder", "", (dir / "link.png").string(), "a.png"});
  fs::current_path(cwd);
  const std::vector<fs::path> expected = {dir / "a.png", dir / "folder", dir / "link.png", dir / "a.png"};
  EXPECT_EQ(paths, expected);
  EXPECT_TRUE(launch_paths({"solvane"}).empty());
}

TEST(Setup, UnfinishedAnalysisIsRequeuedUnlessMissing) {
  TempDir dir;
  auto db = make_shared_locked<db::Connection>(db::open_library(dir.path()));
  struct Row {
    const char* state;
    int missing;
    bool queued;
    std::optional<std::string> error = std::nullopt;
  };
  // A failed analysis is not retried, whatever its cause.
  const Row rows[] = {{"pending", 0, true},
                      {"analyzing", 0, true},
                      {"done", 0, false},
                      {"error", 0, false},
                      {"error", 0, false, "No space left on device (os error 28)"},
                      {"error", 0, false, "database or disk is full"},
                      {"pending", 1, false},
                      {"analyzing", 1, false}};
  std::vector<std::int64_t> expected;
  for (size_t i = 0; i < std::size(rows); ++i) {
    auto conn = db->lock();
    const std::int64_t id = testing::insert_texture(
        *conn,
        {.path = "p", .analysis_state = rows[i].state, .analysis_error = rows[i].error, .missing = rows[i].missing});
    if (rows[i].queued) expected.push_back(id);
  }
  // In the order the query returns them, which the index decides.
  auto got = unfinished_analysis_ids(db);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
}

TEST(Setup, RegistersStateAndQueuesStartupWork) {
  TempDir dir;
  testing::write_file(dir / "in/a.png", "not really a png");
  {
    // An earlier run left one texture 'analyzing'.
    fs::create_directories(dir / "data");
    db::Connection conn = db::open_library(dir / "data");
    testing::insert_texture(
        conn, {.path = "/nowhere/x.png", .title = "t", .file_name = "x.png", .analysis_state = "analyzing"});
  }
  Shell shell;
  EventLog log;
  testing::init_fake_shell(shell, dir / "data", log, {"solvane", (dir / "in/a.png").string(), "nope"});
  ASSERT_TRUE(setup(shell).has_value());
  auto state = shell.state.get();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->data_dir, dir / "data");
  EXPECT_EQ(state->cache_dir, dir / "data/cache");
  EXPECT_TRUE(fs::is_directory(dir / "data/cache"));
  EXPECT_TRUE(fs::exists(dir / ("data/backups/library-" + db::local_date_today() + ".sqlite")));

  // The worker takes the re-queue and the launch import; the scan marks the vanished file.
  EXPECT_TRUE(testing::eventually([&] {
    auto s = state->progress->lock();
    return !s->active && s->phase == "done";
  }));
  EXPECT_TRUE(log.wait_for([](const auto& ev) {
    for (auto& [name, payload] : ev)
      if (name == "textures-upserted" && payload.find("\"missing\":true") != std::string::npos) return true;
    return false;
  }));
}

// The start leaves the cache folder as it is: a texture whose copies are gone is not analysed
// again (asking for it to be is how they come back), and a copy that no texture names stays.
TEST(Setup, StartLeavesCachedCopiesAsTheyAre) {
  TempDir dir;
  const fs::path data = dir / "data";
  const fs::path cache = data / "cache";
  testing::write_png(dir / "plate.png", testing::flat_rgba8(8, 8, 1, 2, 3));
  const std::string hash(64, 'e');
  const fs::path thumb = cache / "thumbs" / (hash + ".jpg");
  const fs::path orphan = cache / "thumbs" / (std::string(64, '0') + ".jpg");
  testing::write_file(orphan, "a copy that no texture names");
  std::int64_t copies_gone = 0;
  {
    db::Connection conn = db::open_library(data);
    copies_gone = testing::insert_texture(conn, {.path = (dir / "plate.png").native(),
                                                 .hash = hash,
                                                 .analysis_state = "done",
                                                 .thumb = thumb.native(),
                                                 .preview = (cache / "previews" / (hash + ".jpg")).native()});
    // Its file is gone: the missing-file scan announces it, which shows that the scan has run.
    testing::insert_texture(conn, {.path = (dir / "gone.png").native(), .analysis_state = "done"});
  }
  Shell shell;
  EventLog log;
  testing::init_fake_shell(shell, data, log);
  ASSERT_TRUE(setup(shell).has_value());
  const auto state = shell.state.get();
  ASSERT_TRUE(state);
  ASSERT_TRUE(log.wait_for([](const auto& ev) {
    for (auto& [name, payload] : ev)
      if (name == "textures-upserted" && payload.find("\"missing\":true") != std::string::npos) return true;
    return false;
  }));
  // Well past the moment the scan ended: nothing else was started.
  std::this_thread::sleep_for(std::chrono::seconds(5));
  EXPECT_EQ(state->progress->lock()->phase, "");  // no request was queued
  EXPECT_TRUE(fs::exists(orphan));
  EXPECT_FALSE(fs::exists(thumb));
  auto conn = state->db->lock();
  auto q = conn->prepare("SELECT analysis_state FROM textures WHERE id = ?1");
  q.bind(1, copies_gone);
  ASSERT_TRUE(q.step());
  EXPECT_EQ(q.get_text(0), "done");
}

// A folder or file in the way: the failure names the path set-up could not make or open, with
// the system's or SQLite's own words, and nothing is started.
TEST(Setup, FailsBeforeAnyThreadNamingThePathInTheWay) {
  const struct {
    const char* name;
    const char* in_the_way;  // made a regular file, or a folder when it ends in "/"
    const char* data_dir;
    const char* failed;  // the path named
    std::string reason;
  } cases[] = {
      {"cache folder", "data/cache", "data", "data/cache", "Can't create the folder {}: Not a directory (os error 20)"},
      {"data folder", "home", "home/data", "home/data", "Can't create the folder {}: Not a directory (os error 20)"},
      {"library file", "data/library.sqlite/", "data", "data/library.sqlite",
       "Can't open the library {}: unable to open database file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string way = c.in_the_way;
    if (way.ends_with('/')) fs::create_directories(dir / way);
    else testing::write_file(dir / way, "in the way");
    Shell shell;
    EventLog log;
    testing::init_fake_shell(shell, dir / c.data_dir, log);
    const auto result = setup(shell);
    ASSERT_FALSE(result.has_value());
    std::string expected = c.reason;
    expected.replace(expected.find("{}"), 2, (dir / c.failed).native());
    EXPECT_EQ(result.error(), expected);
    EXPECT_FALSE(shell.state.get());
    // Nothing past the path in the way was made (the library's folder was the case's own).
    EXPECT_EQ(fs::exists(dir / c.data_dir / "library.sqlite"), way.ends_with('/'));
    EXPECT_FALSE(fs::exists(dir / c.data_dir / "backups"));
  }
}

TEST(Setup, UnknownDataDirectory) {
  Shell shell;
  shell.app_data_dir = [] { return std::optional<fs::path>(); };
  const auto result = setup(shell);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "unknown path");
}

}  // namespace
}  // namespace solvane
