// What an analysis batch counts and leaves when the disk fills, when files vanish while it runs,
// and when the process dies right after the results are stored.
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>

#include "app/setup.h"
#include "db/library.h"
#include "imaging/scaled_copy.h"
#include "import/analysis.h"
#include "platform/tool_paths.h"
#include "support/test_support.h"

namespace solvane {
namespace {

namespace fs = std::filesystem;

// A PNG of noise, which compresses badly: its cached copies take room.
void write_noise_png(const fs::path& base, std::uint32_t side, unsigned seed) {
  Image img{side, side, PixelLayout::Rgba8, std::vector<std::uint8_t>(size_t(side) * side * 4)};
  std::mt19937 rng(seed);
  for (auto& b : img.data) b = static_cast<std::uint8_t>(rng());
  for (size_t i = 3; i < img.data.size(); i += 4) img.data[i] = 255;
  ASSERT_TRUE(save_scaled_copy(img, side, true, base, 90));
}

class AnalysisOutcomes : public ::testing::Test {
 protected:
  std::int64_t add(const fs::path& file) {
    auto conn = db->lock();
    conn->prepare("INSERT INTO textures (path, hash, title, file_name, format, file_size, imported_at) "
                  "VALUES (?1, ?2, 't', 'f', 'PNG', 1, 1)")
        .bind(1, file.native())
        .bind(2, std::to_string(++serial_) + std::string(63, '0'))
        .run();
    return conn->last_insert_rowid();
  }

  ImportStatus analyse(const std::vector<std::int64_t>& ids) { return analyse(ids, db); }
  ImportStatus analyse(const std::vector<std::int64_t>& ids, const DbHandle& handle) {
    auto progress = make_shared_locked<ImportStatus>();
    ThreadPool pool(2, analysis_thread_name);
    run_analysis_batch(pool, ids, ImportShares{handle, cache, make_shared_locked<DirtyIds>(), progress});
    return *progress->lock();
  }

  std::vector<std::string> states(const std::vector<std::int64_t>& ids) {
    std::vector<std::string> out;
    auto conn = db->lock();
    for (auto id : ids) {
      auto q = conn->prepare("SELECT analysis_state || '/' || missing || '/' || coalesce(analysis_error, '') "
                             "FROM textures WHERE id = ?1");
      q.bind(1, id);
      out.push_back(q.step() ? q.get_text(0) : "none");
    }
    return out;
  }

  int attempts(std::int64_t id) {
    auto conn = db->lock();
    auto q = conn->prepare("SELECT count(*) FROM analysis_attempts WHERE texture_id = ?1");
    q.bind(1, id);
    q.step();
    return static_cast<int>(q.get_i64(0));
  }

  testing::TempDir dir;
  fs::path data = (fs::create_directories(dir / "data"), dir / "data");
  fs::path cache = data / "cache";
  DbHandle db = make_shared_locked<db::Connection>(db::open_library(data));
  int serial_ = 0;
};

TEST_F(AnalysisOutcomes, AFullDiskIsStoredOnTheRowCountedAsAnalysedAndNotRetried) {
  std::vector<std::int64_t> ids;
  for (unsigned i = 0; i < 8; ++i) {
    write_noise_png(dir / ("src/noise" + std::to_string(i)), 400, i);
    ids.push_back(add(dir / ("src/noise" + std::to_string(i) + ".png")));
  }

  // The analysis runs in a child process whose cache folder is a tmpfs of 1 MiB, in a mount
  // namespace of its own, with room for the copies of a few of the eight.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    fs::create_directories(cache);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", cache.c_str(), "tmpfs", 0, "size=1m") != 0)
      ::_exit(2);
    const ImportStatus s = analyse(ids, make_shared_locked<db::Connection>(db::open_library(data)));
    const std::uint64_t counts[3] = {s.analyzed, s.failed, s.failures.size()};
    (void)!::write(fds[1], counts, sizeof counts);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::uint64_t counts[3] = {0, 0, 0};
  const ssize_t got = ::read(fds[0], counts, sizeof counts);
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2) GTEST_SKIP() << "no rights to mount a tmpfs";
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof counts));

  // Every analysis ended, so every one counts as analysed; the failures are the rows' own and
  // not the import's.
  const auto [analyzed, failed, failures] = counts;
  EXPECT_EQ(analyzed, ids.size());
  EXPECT_EQ(failed, 0u);
  EXPECT_EQ(failures, 0u);
  size_t full = 0;
  for (const std::string& state : states(ids)) {
    if (state.starts_with("error/")) {
      EXPECT_EQ(state, "error/0/No space left on device (os error 28)");
      ++full;
    } else {
      EXPECT_EQ(state, "done/0/");
    }
  }
  EXPECT_GE(full, 1u);

  // Space is back (the tmpfs is gone with the child), but the next start re-queues only
  // unfinished analyses: a failed one waits for the user to ask again.
  EXPECT_EQ(unfinished_analysis_ids(db), std::vector<std::int64_t>{});
}

TEST_F(AnalysisOutcomes, FilesThatVanishDuringTheAnalysisAreMissingNotFailed) {
  // The converter of the first PSD removes the whole folder, as a user deleting it meanwhile.
  const fs::path folder = dir / "shoot";
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 4; ++i) {
    testing::write_file(folder / ("layer" + std::to_string(i) + ".psd"), "8BPS layers");
    ids.push_back(add(folder / ("layer" + std::to_string(i) + ".psd")));
  }
  const fs::path old_convert = tool_paths().convert;
  testing::write_file(dir / "convert", "#!/bin/sh\nrm -rf '" + folder.string() + "'\nexit 1\n");
  fs::permissions(dir / "convert", fs::perms::owner_all);
  tool_paths().convert = dir / "convert";
  const ImportStatus s = analyse(ids);
  tool_paths().convert = old_convert;

  EXPECT_EQ(s.analyzed, 4u);
  EXPECT_EQ(s.failed, 0u);
  EXPECT_TRUE(s.failures.empty());
  for (const auto& state : states(ids)) EXPECT_EQ(state, "pending/1/");
}

// SQLite calls this from the trigger below: the process dies right where the old code went from
// the committed results to removing the attempt count.
void die(sqlite3_context*, int, sqlite3_value**) { ::kill(::getpid(), SIGKILL); }

TEST_F(AnalysisOutcomes, AKillRightAfterTheResultsLeavesNoInterruptionCounted) {
  write_noise_png(dir / "src/plate", 64, 7);
  const auto id = add(dir / "src/plate.png");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto own = make_shared_locked<db::Connection>(db::open_library(data));
    {
      auto conn = own->lock();
      sqlite3_create_function(conn->raw(), "die", 0, SQLITE_UTF8, nullptr, die, nullptr, nullptr);
      conn->exec("CREATE TEMP TRIGGER die_on_end BEFORE DELETE ON main.analysis_attempts BEGIN SELECT die(); END");
    }
    (void)analyze_texture(own, cache, id);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  // Either the results and the end of the attempt are both stored, or neither: a texture
  // analysed in full is never taken for one whose analysis was cut short.
  const std::string state = states({id})[0];
  EXPECT_EQ(state, "analyzing/0/");
  EXPECT_EQ(attempts(id), 1);
}

}  // namespace
}  // namespace solvane
