// Analyses the process does not survive: counted across restarts only while the image is being
// decoded, given up after the second such death; a normal quit and a wait for the decode budget
// count nothing, and reanalysing starts the count again.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <thread>

#include "app/run_events.h"
#include "app/setup.h"
#include "commands/dispatch.h"
#include "db/library.h"
#include "import/analysis.h"
#include "import/decode_budget.h"
#include "platform/tool_paths.h"
#include "support/test_support.h"
#include "support/texture_rows.h"

namespace solvane {
namespace {

namespace fs = std::filesystem;

// How one run of the program that analyses the texture ends, or what the user does between runs.
enum class Step {
  NormalQuit,          // the window is closed while the image is being decoded
  KillWaitingForRoom,  // killed while the analysis waits for room in the decode budget
  KillDecoding,        // killed while the image is being decoded (the image's own doing)
  KillDecodingTwice,   // killed while two analyses of the texture decode it at once
  Reanalyze,           // the user asks for the analysis again
};

class InterruptedAnalysis : public ::testing::Test {
 protected:
  void SetUp() override {
    old_convert_ = tool_paths().convert;
    // The converter of a PSD: one kills the process that runs the analysis, as the kernel's
    // out-of-memory killer would; the other says it started and runs until that process ends.
    testing::write_file(dir / "kill-parent", "#!/bin/sh\nkill -9 $PPID\nsleep 5\n");
    testing::write_file(dir / "wait-for-parent",
                        "#!/bin/sh\ntouch \"$0.running\"\nwhile kill -0 $PPID 2>/dev/null; do sleep 0.05; done\n");
    // The same once two of them run.
    testing::write_file(
        dir / "kill-parent-when-two",
        "#!/bin/sh\nmkdir -p \"$0.d\"; touch \"$0.d/$$\"\n"
        "i=0; while [ $(ls \"$0.d\" | wc -l) -lt 2 ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done\n"
        "kill -9 $PPID\nsleep 5\n");
    for (const char* tool : {"kill-parent", "wait-for-parent", "kill-parent-when-two"})
      fs::permissions(dir / tool, fs::perms::owner_all);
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

  // One run of the program in a child process of its own that analyses the texture and ends as
  // `step` says.
  void run_and_end(std::int64_t id, Step step) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) child(id, step);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (step == Step::NormalQuit) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    else EXPECT_TRUE(WIFSIGNALED(status));
  }

  [[noreturn]] void child(std::int64_t id, Step step) {
    auto own = make_shared_locked<db::Connection>(db::open_library(dir / "data"));
    const fs::path cache = dir / "data/cache";
    const auto analyse = [&] { std::thread([own, cache, id] { (void)analyze_texture(own, cache, id); }).detach(); };
    if (step == Step::KillDecoding) {
      tool_paths().convert = dir / "kill-parent";
      (void)analyze_texture(own, cache, id);
    } else if (step == Step::KillDecodingTwice) {
      // The texture asked for twice in one request; room for both images at once.
      tool_paths().convert = dir / "kill-parent-when-two";
      fs::remove_all(dir / "kill-parent-when-two.d");
      replace_analysis_decode_budget(std::make_shared<ByteBudget>(std::uint64_t{1} << 40));
      ThreadPool pool(2, [](size_t i) { return "analysis-" + std::to_string(i); });
      run_analysis_batch(pool, {id, id},
                         ImportShares{own, cache, make_shared_locked<DirtyIds>(), make_shared_locked<ImportStatus>()});
    } else if (step == Step::KillWaitingForRoom) {
      // Another image holds the whole budget.
      auto budget = std::make_shared<ByteBudget>(1);
      replace_analysis_decode_budget(budget);
      ByteBudget::Share held = budget->take(1);
      analyse();
      for (int i = 0; i < 500 && budget->waiting() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (budget->waiting() == 1) std::raise(SIGKILL);
    } else if (step == Step::NormalQuit) {
      tool_paths().convert = dir / "wait-for-parent";
      analyse();
      const fs::path running = dir / "wait-for-parent.running";
      for (int i = 0; i < 500 && !fs::exists(running); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      fs::remove(running);
      // What the shell does once its loop has ended, then the process exits.
      Shell shell;
      auto [tx, rx] = make_channel<ImportRequest>();
      shell.state.manage(std::make_shared<AppState>(AppState{dir / "data", cache, own, tx, nullptr, nullptr}));
      on_exit(shell);
      ::_exit(0);
    }
    ::_exit(3);  // the analysis was not where the step needs it
  }

  // The user's reanalyze command, as the page sends it.
  void reanalyze(std::int64_t id) {
    Shell shell;
    auto [tx, rx] = make_channel<ImportRequest>();
    shell.state.manage(std::make_shared<AppState>(
        AppState{dir / "data", dir / "data/cache", db, tx, nullptr, make_shared_locked<DirtyIds>()}));
    std::string reply;
    Invocation inv{"reanalyze", nlohmann::json{{"ids", {id}}},
                   std::make_shared<Responder>([&](Reply r) { reply = r.text; })};
    ASSERT_TRUE(dispatch_command(shell, inv));
    EXPECT_EQ(reply, "null");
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

TEST_F(InterruptedAnalysis, OnlyDeathsWhileDecodingCountAndReanalysingStartsAgain) {
  using enum Step;
  // Each run is followed by a start, which either takes the analysis up again or gives it up.
  constexpr bool again = false, given_up = true;
  struct Case {
    const char* name;
    std::vector<std::pair<Step, bool>> steps;  // the step, and what the next start does
  };
  const Case cases[] = {
      {"normal quits while decoding", {{NormalQuit, again}, {NormalQuit, again}, {NormalQuit, again}}},
      {"kills while waiting for room",
       {{KillWaitingForRoom, again}, {KillWaitingForRoom, again}, {KillWaitingForRoom, again}}},
      {"a kill while decoding, then normal quits", {{KillDecoding, again}, {NormalQuit, again}, {NormalQuit, again}}},
      {"kills while decoding", {{KillDecoding, again}, {KillDecoding, given_up}}},
      {"kills while two analyses of it decode at once", {{KillDecodingTwice, again}, {KillDecodingTwice, given_up}}},
      {"reanalysed after the give-up, then killed while decoding",
       {{KillDecoding, again},
        {KillDecoding, given_up},
        {Reanalyze, again},
        {KillDecoding, again},
        {KillDecoding, given_up}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db->lock()->exec("DELETE FROM analysis_attempts; UPDATE textures SET analysis_state = 'pending', "
                     "analysis_error = NULL");
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const auto [step, gives_up] = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      if (step == Reanalyze) {
        reanalyze(bomb);
        continue;
      }
      run_and_end(bomb, step);
      if (gives_up) {
        EXPECT_TRUE(restart().empty());
        EXPECT_EQ(state(bomb),
                  (std::pair<std::string, std::optional<std::string>>{"error", ANALYSIS_INTERRUPTED_TWICE}));
      } else {
        EXPECT_EQ(restart(), std::vector<std::int64_t>{bomb});
      }
    }
  }
}

TEST_F(InterruptedAnalysis, AnAnalysisThatEndsClearsTheCountAndOthersAreNotGivenUp) {
  const std::int64_t waiting = add("never-started.psd", "h2");
  run_and_end(bomb, Step::KillDecoding);
  // Asked again, the analysis now ends (the converter fails): that interruption is forgotten.
  tool_paths().convert = "/nonexistent/convert";
  ThreadPool pool(1, [](size_t) { return std::string("analysis-0"); });
  run_analysis_batch(
      pool, {bomb},
      ImportShares{db, dir / "data/cache", make_shared_locked<DirtyIds>(), make_shared_locked<ImportStatus>()});
  EXPECT_EQ(state(bomb).first, "error");
  db->lock()->exec("UPDATE textures SET analysis_state = 'pending'");

  run_and_end(bomb, Step::KillDecoding);
  EXPECT_EQ(restart(), (std::vector<std::int64_t>{bomb, waiting}));
  run_and_end(bomb, Step::KillDecoding);
  EXPECT_EQ(restart(), (std::vector<std::int64_t>{waiting}));  // a texture never started is not given up
  EXPECT_EQ(state(waiting).first, "pending");
}

}  // namespace
}  // namespace solvane
