// Analyses the process does not survive: counted across restarts, given up after the second.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "app/setup.h"
#include "db/library.h"
#include "import/analysis.h"
#include "platform/tool_paths.h"
#include "support/test_support.h"
#include "support/texture_rows.h"

namespace solvane {
namespace {

namespace fs = std::filesystem;

class InterruptedAnalysis : public ::testing::Test {
 protected:
  void SetUp() override {
    old_convert_ = tool_paths().convert;
    // The converter of a PSD kills the process that runs the analysis, as the kernel's
    // out-of-memory killer would.
    testing::write_file(dir / "convert", "#!/bin/sh\nkill -9 $PPID\nsleep 5\n");
    fs::permissions(dir / "convert", fs::perms::owner_all);
    tool_paths().convert = dir / "convert";
    testing::write_file(dir / "bomb.psd", "layers");
    fs::create_directories(dir / "data");
    db = make_shared_locked<db::Connection>(db::open_library(dir / "data"));
    bomb = add("bomb.psd", "h1");
  }
  void TearDown() override { tool_paths().convert = old_convert_; }

  std::int64_t add(const std::string& name, const std::string& hash) {
    auto conn = db->lock();
    return testing::insert_texture(*conn, {.path = (dir / name).native(),
                                           .hash = hash,
                                           .title = "t",
                                           .file_name = name,
                                           .format = "PSD",
                                           .file_size = 6});
  }

  // Analyses the texture in a child process of its own, which the converter kills.
  void analyse_and_die(std::int64_t id) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto own = make_shared_locked<db::Connection>(db::open_library(dir / "data"));
      (void)analyze_texture(own, dir / "data/cache", id);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
  }

  // What the next start-up re-queues.
  std::vector<std::int64_t> restart() {
    auto ids = unfinished_analysis_ids(db);
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  std::pair<std::string, std::optional<std::string>> state(std::int64_t id) {
    auto conn = db->lock();
    auto q = conn->prepare("SELECT analysis_state, analysis_error FROM textures WHERE id = ?1");
    q.bind(1, id);
    EXPECT_TRUE(q.step());
    return {q.get_text(0), q.get_opt_text(1)};
  }

  testing::TempDir dir;
  DbHandle db;
  std::int64_t bomb = 0;
  fs::path old_convert_;
};

TEST_F(InterruptedAnalysis, SecondInterruptionStoresAnErrorInsteadOfRetrying) {
  const std::int64_t waiting = add("never-started.psd", "h2");

  analyse_and_die(bomb);
  EXPECT_EQ(state(bomb).first, "analyzing");
  EXPECT_EQ(restart(), (std::vector<std::int64_t>{bomb, waiting}));  // once may be anything

  analyse_and_die(bomb);
  EXPECT_EQ(restart(), (std::vector<std::int64_t>{waiting}));
  EXPECT_EQ(state(bomb), (std::pair<std::string, std::optional<std::string>>{"error", ANALYSIS_INTERRUPTED_TWICE}));
  EXPECT_EQ(state(waiting).first, "pending");
}

TEST_F(InterruptedAnalysis, AnAnalysisThatEndsClearsTheCount) {
  analyse_and_die(bomb);
  // Asked again, the analysis now ends (the converter fails): that interruption is forgotten.
  tool_paths().convert = "/nonexistent/convert";
  ThreadPool pool(1, [](size_t) { return std::string("analysis-0"); });
  run_analysis_batch(
      pool, {bomb},
      ImportShares{db, dir / "data/cache", make_shared_locked<DirtyIds>(), make_shared_locked<ImportStatus>()});
  EXPECT_EQ(state(bomb).first, "error");
  db->lock()->exec("UPDATE textures SET analysis_state = 'pending'");  // as reanalyze does

  tool_paths().convert = dir / "convert";
  analyse_and_die(bomb);
  EXPECT_EQ(restart(), (std::vector<std::int64_t>{bomb}));
}

}  // namespace
}  // namespace solvane
