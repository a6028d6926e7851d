/*
 * This is the shared harness for command tests. SetUp starts a fake shell over a new library and
 * waits for the start's missing-file scan to end. It then puts in an AppState with its own import
 * channel and an empty set of changed ids, so a test sees only its own marks and requests.
 * dispatch records whatever the command answers in a Call, and call renders that as text through
 * show. rows_of flattens a query into one string, with ';' between rows and '|' between columns.
 */
#include "commands/command_fixture.h"

#include <algorithm>
#include <filesystem>

#include "app/setup.h"
#include "commands/dispatch.h"
#include "db/library.h"
#include "support/texture_rows.h"

namespace solvane::testing {

std::string show(const Reply& reply) {
  switch (reply.kind) {
    case Reply::Kind::Json: return reply.text;
    case Reply::Kind::Error: return "error: " + reply.text;
    case Reply::Kind::Bytes: return "bytes: " + std::string(reply.bytes.begin(), reply.bytes.end());
  }
  // This is reached only for a kind outside the three listed.
  return "?";
}

Call dispatch(Shell& shell, std::string command, std::variant<nlohmann::json, std::vector<std::uint8_t>> body) {
  // The Call is shared with the responder, so the responder can still write to it whenever it is
  // called. The copy returned holds only what had arrived before dispatch_command returned.
  auto call = std::make_shared<Call>();
  Invocation inv{std::move(command), std::move(body), std::make_shared<Responder>([call](Reply r) {
                   // `answers` is counted so call() can check that no command replies twice.
                   ++call->answers;
                   call->reply = std::move(r);
                 })};
  call->handled = dispatch_command(shell, inv);
  return *call;
}

void CommandTest::SetUp() {
  // The start's missing-file scan makes one pass on a thread of its own; a test's rows must not
  // meet it, or it may mark a change before the command under test does. A row stored before
  // the start whose file is gone shows when that pass is over; it is deleted before the test.
  std::int64_t gone = 0;
  {
    std::filesystem::create_directories(dir / "data");
    db::Connection conn = db::open_library(dir / "data");
    // This row's file is never written, so the scan marks it missing.
    gone = insert_texture(conn, {.path = (dir / "gone.jpg").string(), .hash = "gone", .analysis_state = "done"});
  }
  init_fake_shell(shell, dir / "data", log);
  auto ready = setup(shell);
  ASSERT_TRUE(ready.has_value()) << ready.error();
  const auto base = shell.state.get();
  // The scan is done once this, the only row, reads missing = 1.
  const auto scanned = [&] { return rows_of(*base->db->lock(), "SELECT missing FROM textures") == "1"; };
  ASSERT_TRUE(eventually(scanned)) << "the start's missing-file scan did not end";
  // The row is removed so each test begins with no textures.
  base->db->lock()->exec("DELETE FROM textures WHERE id = " + std::to_string(gone));
  auto [tx, rx] = make_channel<ImportRequest>();
  import_rx.emplace(std::move(rx));
  // The new state shares data, cache and db with the started one, but the channel, import status
  // and changed ids are new.
  state = std::make_shared<AppState>(AppState{base->data_dir, base->cache_dir, base->db, std::move(tx),
                                              make_shared_locked<ImportStatus>(), make_shared_locked<DirtyIds>()});
  shell.state.manage(state);
}

std::string CommandTest::call(const std::string& command, const std::string& args) {
  return call(command, nlohmann::json::parse(args));
}

std::string CommandTest::call(const std::string& command, const nlohmann::json& args) {
  const Call c = dispatch(shell, command, args);
  EXPECT_TRUE(c.handled) << command;
  EXPECT_LE(c.answers, 1);
  // "unanswered" means no reply came before dispatch returned.
  return c.reply ? show(*c.reply) : "unanswered";
}

std::int64_t CommandTest::add_texture(const std::string& title, std::optional<std::string> thumb,
                                      std::optional<std::string> preview) {
  // `n` gives each texture a distinct path, hash and imported_at: 1001, 1002 and so on.
  const int n = ++textures_added;
  const auto file = dir / ("images/texture-" + std::to_string(n) + ".jpg");
  // For n below 10, "jpeg n" is 6 bytes, matching the file_size of 6 stored below.
  write_file(file, "jpeg " + std::to_string(n));
  auto conn = state->db->lock();
  return testing::insert_texture(*conn, {.path = file.string(),
                                         .hash = "hash-" + std::to_string(n),
                                         .title = title,
                                         .file_name = file.filename().string(),
                                         .format = "JPG",
                                         .file_size = 6,
                                         .imported_at = 1000 + n,
                                         .analysis_state = "done",
                                         .thumb = std::move(thumb),
                                         .preview = std::move(preview)});
}

void CommandTest::exec(const std::string& sql) { state->db->lock()->exec(sql); }

std::string rows_of(db::Connection& conn, const std::string& sql) {
  db::Statement stmt = conn.prepare(sql);
  std::string out;
  while (stmt.step()) {
    if (!out.empty()) out += ";";
    for (int c = 0; c < stmt.column_count(); ++c) {
      if (c > 0) out += "|";
      // A NULL column gives no text and is written as "NULL".
      const auto text = stmt.get_raw_text(c);
      out += text ? *text : "NULL";
    }
  }
  return out;
}

std::string CommandTest::rows(const std::string& sql) { return rows_of(*state->db->lock(), sql); }

// The set is emptied as it is read, so each call returns only the marks made since the last one,
// sorted.
std::vector<std::int64_t> CommandTest::take_marks() {
  auto set = state->dirty_ids->lock();
  std::vector<std::int64_t> ids(set->begin(), set->end());
  set->clear();
  std::sort(ids.begin(), ids.end());
  return ids;
}

// This does not wait: it is empty when no request is queued.
std::optional<ImportRequest> CommandTest::queued() { return import_rx->try_recv(); }

}  // namespace solvane::testing
