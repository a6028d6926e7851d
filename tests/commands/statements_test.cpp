// The statements that the commands run, as SQLite reports them: each command's own SQL texts,
// one run per element of the list in list order, repeats included, and nothing else (no JSON
// table, no function of the program's own).
#include <sqlite3.h>

#include <thread>

#include "commands/command_fixture.h"

namespace solvane::testing {
namespace {

using nlohmann::json;
using Texts = std::vector<std::string>;

// The texts of the statements run on the test's own thread (set-up's threads share the
// connection), each once when its run ends, transaction control left out.
struct Trace {
  // Set when the Trace is built, which is on the test's thread.
  std::thread::id thread = std::this_thread::get_id();
  Texts texts;
};

// The SQLITE_TRACE_PROFILE callback receives the finished statement as `stmt`, once per run. The
// return value is not used.
int record(unsigned, void* context, void* stmt, void*) {
  auto* trace = static_cast<Trace*>(context);
  // Statements run on other threads sharing the connection are ignored.
  if (std::this_thread::get_id() != trace->thread) return 0;
  // sqlite3_sql gives the prepared text with its parameters unexpanded, so the expected texts keep
  // ?1, ?2 and so on.
  const std::string text = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
  // starts_with also matches forms such as "BEGIN IMMEDIATE".
  if (!text.starts_with("BEGIN") && text != "COMMIT" && text != "ROLLBACK") trace->texts.push_back(text);
  return 0;
}

// Returns n copies of one text, for statements run once per id.
Texts times(int n, const std::string& text) { return Texts(static_cast<size_t>(n), text); }

// Appends b to a copy of a, so expected lists can be written as sums.
Texts operator+(Texts a, const Texts& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each case clears the trace, runs one command and compares the statements it ran.
TEST_F(CommandTest, CommandsRunTheirOwnStatementsOncePerId) {
  const auto a = add_texture("A");
  const auto b = add_texture("B");
  // Fixed ids of 1 let the cases below address collection 1 and kit 1.
  exec("INSERT INTO collections(id, name, created_at) VALUES (1, 'Held', 0);"
       "INSERT INTO kits(id, name, created_at, updated_at) VALUES (1, 'Kit', 0, 0)");
  // a appears twice, to show that a duplicate id runs its statements again.
  const json aba = {a, b, a};
  const std::string add_tag = "INSERT INTO tags(texture_id, tag, source) VALUES (?1, ?2, 'user')\n"
                              "             ON CONFLICT(texture_id, tag) DO UPDATE SET source = 'user'";
  const std::string add_member =
      "INSERT OR IGNORE INTO collection_textures(collection_id, texture_id, added_at) VALUES (?1, ?2, ?3)";
  struct Case {
    std::string command;
    json args;
    Texts texts;
  };
  // A patch with several keys runs one UPDATE per key, in the JSON object's sorted key order
  // (blend, category, notes, rating, title). An empty id list runs no statement at all. reanalyze
  // runs all its updates before all its deletes. set_kit_textures inserts only two rows for a, b,
  // a, because the repeated a gets no second row.
  const std::vector<Case> cases = {
      {"update_textures",
       {{"ids", aba}, {"patch", {{"title", "T"}}}},
       times(3, "UPDATE textures SET title = ?2 WHERE id = ?1")},
      {"update_textures",
       {{"ids", {a}},
        {"patch", {{"title", "T"}, {"notes", "n"}, {"blend", "x"}, {"rating", 1}, {"category", nullptr}}}},
       {"UPDATE textures SET blend = ?2, blend_source = 'user' WHERE id = ?1",
        "UPDATE textures SET category = ?2, category_source = 'user' WHERE id = ?1",
        "UPDATE textures SET notes = ?2 WHERE id = ?1", "UPDATE textures SET rating = ?2 WHERE id = ?1",
        "UPDATE textures SET title = ?2 WHERE id = ?1"}},
      {"update_textures", {{"ids", json::array()}, {"patch", {{"title", "T"}}}}, {}},
      {"add_tag", {{"ids", aba}, {"tag", "Dust"}}, times(3, add_tag)},
      {"remove_tag", {{"ids", aba}, {"tag", "dust"}}, times(3, "DELETE FROM tags WHERE texture_id = ?1 AND tag = ?2")},
      {"reanalyze",
       {{"ids", aba}},
       times(3, "UPDATE textures SET analysis_state = 'pending' WHERE id = ?1") +
           times(3, "DELETE FROM analysis_attempts WHERE texture_id = ?1")},
      {"create_collection",
       {{"name", "New"}, {"ids", aba}},
       Texts{"INSERT INTO collections(name, created_at) VALUES (?1, ?2)"} + times(3, add_member)},
      {"add_to_collection", {{"collectionId", 1}, {"ids", aba}}, times(3, add_member)},
      {"remove_from_collection",
       {{"collectionId", 1}, {"ids", aba}},
       times(3, "DELETE FROM collection_textures WHERE collection_id = ?1 AND texture_id = ?2")},
      {"list_collections",
       json::object(),
       {"SELECT c.id, c.name, (SELECT count(*) FROM collection_textures ct WHERE ct.collection_id = c.id)\n"
        "         FROM collections c ORDER BY c.name COLLATE NOCASE"}},
      {"delete_collection",
       {{"id", 1}},
       {"SELECT texture_id FROM collection_textures WHERE collection_id = ?1",
        "DELETE FROM collections WHERE id = ?1"}},
      {"create_kit",
       {{"name", "K"}, {"ids", aba}},
       Texts{"INSERT INTO kits(name, created_at, updated_at) VALUES (?1, ?2, ?2)"} +
           times(3, "INSERT OR IGNORE INTO kit_textures(kit_id, texture_id, position) VALUES (?1, ?2, ?3)")},
      {"set_kit_textures",
       {{"id", 1}, {"ids", aba}},
       Texts{"DELETE FROM kit_textures WHERE kit_id = ?1"} +
           times(2, "INSERT INTO kit_textures(kit_id, texture_id, position) VALUES (?1, ?2, ?3)") +
           Texts{"UPDATE kits SET updated_at = ?2 WHERE id = ?1"}},
      {"update_kit",
       {{"id", 1}, {"patch", {{"name", "N"}}}},
       {"UPDATE kits SET name = ?2, updated_at = ?3 WHERE id = ?1"}},
      {"delete_kit", {{"id", 1}}, {"DELETE FROM kits WHERE id = ?1"}},
  };
  // The trace must outlive the callback's installation, which ends at the end of the test.
  Trace trace;
  // The hook is installed on the raw connection. The lock is held only for this one expression.
  sqlite3_trace_v2(state->db->lock()->raw(), SQLITE_TRACE_PROFILE, record, &trace);
  for (const auto& c : cases) {
    // Texts from the previous case are dropped.
    trace.texts.clear();
    // Every case must succeed, so the recorded texts come from a complete run.
    EXPECT_FALSE(call(c.command, c.args).starts_with("error")) << c.command;
    EXPECT_EQ(trace.texts, c.texts) << c.command << " " << c.args.dump();
  }
  // Removes the hook before `trace` goes out of scope, because the callback holds its address.
  sqlite3_trace_v2(state->db->lock()->raw(), 0, nullptr, nullptr);
}

}  // namespace
}  // namespace solvane::testing
