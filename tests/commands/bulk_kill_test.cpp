// Commands that change many rows, killed with SIGKILL part way in a process of their own: the
// reopened library holds each command's changes whole or not at all.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "commands/command_fixture.h"
#include "db/library.h"
#include "support/texture_rows.h"

namespace solvane::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Each command in the loops works on all 3000 rows, so a whole command leaves a count of 0 or 3000
// in a check, and `full` below is this number as text.
constexpr int TEXTURES = 3000;

// One command for the child to dispatch. Its JSON is passed as it stands, except that
// create_collection's "name" is replaced each round.
struct Step {
  std::string command;
  json args;
};

// `reset` runs on a connection of its own before every fork, so each kill starts from the same
// rows. `check` is read through rows_of and must equal one of `allowed`. In the tags case, "0" or
// "3000" is allowed; "1200" would mean an add_tag or remove_tag was cut in half.
struct KillCase {
  std::string name;
  std::string reset;                 // run before each child starts
  std::vector<Step> loop;            // what the child runs over and over until it is killed
  std::string check;                 // read after the kill
  std::vector<std::string> allowed;  // its answers when no command was left half done
};

// SetUp builds 3000 textures, collection 1 and kit 1 holding every texture. `ids` holds 1..3000,
// the rowids a fresh table gives in insert order; the pushed value is `i`, not the id the inserter
// returns.
class BulkKill : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(data);
    db::Connection conn = db::open_library(data);
    // All the seed rows commit together, so no child ever starts from a partly seeded library.
    db::Transaction tx(conn);
    testing::TextureInserter add(conn);
    for (std::int64_t i = 1; i <= TEXTURES; ++i) {
      add({.path = "/p/" + std::to_string(i), .file_name = "f.jpg", .format = "JPG", .imported_at = i});
      ids.push_back(i);
    }
    conn.exec("INSERT INTO collections(id, name, created_at) VALUES (1, 'Held', 0)");
    conn.exec("INSERT INTO kits(id, name, created_at, updated_at) VALUES (1, 'Kit', 0, 0)");
    // Kit 1 gets every texture, at a position equal to its id. The kits check counts members, not
    // order, so set_kit_textures reversing them still reads as whole.
    conn.exec("INSERT INTO kit_textures(kit_id, texture_id, position) SELECT 1, id, id FROM textures");
    tx.commit();
  }

  // The child: its own connection and state, the loop of commands, never an end of its own.
  [[noreturn]] void run_child(const std::vector<Step>& loop, int ready_fd) {
    // The library is opened after the fork, so the child uses a connection of its own rather than
    // the parent's handle.
    Shell shell;
    auto [tx, rx] = make_channel<ImportRequest>();
    auto db = make_shared_locked<db::Connection>(db::open_library(data));
    shell.state.manage(std::make_shared<AppState>(AppState{
        data, data / "cache", db, std::move(tx), make_shared_locked<ImportStatus>(), make_shared_locked<DirtyIds>()}));
    (void)!::write(ready_fd, "r", 1);
    for (long round = 0;; ++round) {
      for (const Step& step : loop) {
        json args = step.args;
        // Collection names must be unique, so each round's create_collection gets a new name:
        // "c0", "c1" and so on.
        if (args.contains("name") && step.command == "create_collection") args["name"] = "c" + std::to_string(round);
        dispatch(shell, step.command, args);
        // Import requests queued by commands such as reanalyze are read and dropped; nothing else
        // reads this channel.
        while (rx.try_recv()) {
        }
      }
    }
  }

  // Starts the child, kills it `delay` after it began its loop, and reads `check` anew.
  std::string kill_after(const KillCase& c, std::chrono::milliseconds delay) {
    {
      // The reset connection closes at the end of this block, before the fork.
      db::Connection conn = db::open_library(data);
      conn.exec(c.reset);
    }
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    // run_child is [[noreturn]], so only the parent gets past this branch.
    if (pid == 0) {
      ::close(fds[0]);
      run_child(c.loop, fds[1]);
    }
    ::close(fds[1]);
    // A child that never gets ready (stuck on a lock it inherited) fails the test, not hangs it.
    pollfd ready{fds[0], POLLIN, 0};
    char byte = 0;
    // poll waits up to 20000 ms. A result of 1 followed by a one-byte read means the child reached
    // its loop.
    EXPECT_TRUE(::poll(&ready, 1, 20000) == 1 && ::read(fds[0], &byte, 1) == 1) << c.name << ": the child never began";
    ::close(fds[0]);
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    // Only a death by SIGKILL shows the kill landed while the loop was running.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended on its own: " << status;
    // A new connection reads only what the dead child committed.
    db::Connection conn = db::open_library(data);
    return rows_of(conn, c.check);
  }

  TempDir dir;
  fs::path data = dir / "data";
  std::vector<std::int64_t> ids;
};

TEST_F(BulkKill, EveryCommandLeavesAllOrNothing) {
  // Kit 1's members in reverse order: a different order with the same count.
  std::vector<std::int64_t> reversed(ids.rbegin(), ids.rend());
  const json all = ids;
  // The two patches alternate. Texture rows left half way between them would show as two groups in
  // the check.
  const json patch_a = {{"title", "A"}, {"notes", "a"}, {"rating", 1}, {"category", "Rust"}, {"blend", "screen"}};
  const json patch_b = {{"title", "B"}, {"notes", "b"}, {"rating", 2}, {"category", "Wood"}, {"blend", "multiply"}};
  const json kit_a = {{"name", "A"}, {"description", "a"}, {"filenameTemplate", "{n} a"}};
  const json kit_b = {{"name", "B"}, {"description", "b"}, {"filenameTemplate", "{n} b"}};
  const std::string full = std::to_string(TEXTURES);
  const std::vector<KillCase> cases = {
      {"tags",
       "DELETE FROM tags",
       {{"add_tag", {{"ids", all}, {"tag", "grain"}}}, {"remove_tag", {{"ids", all}, {"tag", "grain"}}}},
       "SELECT count(*) FROM tags WHERE tag = 'grain'",
       {"0", full}},
      {"texture fields",
       "UPDATE textures SET title = 'A', notes = 'a', rating = 1, category = 'Rust', blend = 'screen'",
       {{"update_textures", {{"ids", all}, {"patch", patch_b}}},
        {"update_textures", {{"ids", all}, {"patch", patch_a}}}},
       "SELECT count(*), title || notes || rating || category || blend FROM textures GROUP BY 2",
       {full + "|Aa1Rustscreen", full + "|Bb2Woodmultiply"}},
      {"reanalysis",
       "UPDATE textures SET analysis_state = 'done'",
       {{"reanalyze", {{"ids", all}}}},
       "SELECT count(*) FROM textures WHERE analysis_state = 'pending'",
       {"0", full}},
      {"collections",
       "DELETE FROM collections WHERE id <> 1; DELETE FROM collection_textures",
       {{"add_to_collection", {{"collectionId", 1}, {"ids", all}}},
        {"remove_from_collection", {{"collectionId", 1}, {"ids", all}}},
        {"create_collection", {{"name", ""}, {"ids", all}}}},
       "SELECT (SELECT count(*) FROM collection_textures WHERE collection_id = 1), (SELECT count(*) FROM collections c "
       "WHERE c.id <> 1 AND (SELECT count(*) FROM collection_textures WHERE collection_id = c.id) <> " +
           full + ")",
       {"0|0", full + "|0"}},
      {"kits",
       "DELETE FROM kits WHERE id <> 1; UPDATE kits SET name = 'A', description = 'a', filename_template = '{n} a'",
       {{"create_kit", {{"name", "New"}, {"ids", all}}},
        {"duplicate_kit", {{"id", 1}}},
        {"update_kit", {{"id", 1}, {"patch", kit_b}}},
        {"set_kit_textures", {{"id", 1}, {"ids", reversed}}},
        {"update_kit", {{"id", 1}, {"patch", kit_a}}}},
       "SELECT (SELECT count(*) FROM kits k WHERE (SELECT count(*) FROM kit_textures WHERE kit_id = k.id) <> " + full +
           "), name || '/' || description || '/' || filename_template FROM kits WHERE id = 1",
       {"0|A/a/{n} a", "0|B/b/{n} b"}},
  };
  // Five cases at five delays each make 25 forked children.
  for (const auto& c : cases) {
    for (const int ms : {3, 10, 25, 50, 90}) {
      const std::string found = kill_after(c, std::chrono::milliseconds(ms));
      EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), found), c.allowed.end())
          << c.name << ", killed after " << ms << " ms: " << found;
    }
  }
}

}  // namespace
}  // namespace solvane::testing
