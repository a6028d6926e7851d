/*
 * Checks the dispatcher from outside. Names it does not know are left unanswered for the shell.
 * The categories command answers with no state, while commands that need state report its absence.
 * Argument readers turn bad JSON or byte bodies into exact error texts without touching the
 * library. A failing command body is answered once, and long commands are accepted at once and
 * answered later. Every test goes through dispatch() or dispatch_command() with a shell, so the
 * replies are the texts the shell would pass on.
 */
#include "commands/dispatch.h"

#include "commands/command_fixture.h"

namespace solvane::testing {
namespace {

using nlohmann::json;

// Matching is exact: a change of case, a missing letter or the empty name all fall through with no
// answer, leaving the shell free to answer itself.
TEST_F(CommandTest, UnknownNamesAreLeftToTheShell) {
  for (const std::string name : {"List_textures", "list_texture", "", "export_kits"}) {
    const Call c = dispatch(shell, name, json::object());
    EXPECT_FALSE(c.handled) << name;
    EXPECT_EQ(c.answers, 0) << name;
  }
}

// A plain TEST with a fresh Shell, so no state has been registered; only commands that need no
// state can succeed here.
TEST(Dispatch, CategoriesAnswerWithoutStateOtherCommandsNeedIt) {
  Shell bare;
  const Call categories = dispatch(bare, "categories", json::object());
  ASSERT_TRUE(categories.handled);
  ASSERT_TRUE(categories.reply);
  const json names = json::parse(categories.reply->text);
  // The size pins the length of the category list, and the first and last names pin its order.
  ASSERT_EQ(names.size(), 26u);
  EXPECT_EQ(names.front(), "Dust & Scratches");
  EXPECT_EQ(names.back(), "Pattern");

  // Asking for state that was never registered still counts as handled and gives an error reply,
  // not a miss left to the shell.
  const Call list = dispatch(bare, "list_textures", json::object());
  ASSERT_TRUE(list.handled);
  EXPECT_EQ(show(*list.reply),
            "error: state not managed for field `state` on command `list_textures`. You must call `.manage()` before "
            "using this command");
}

struct ArgCase {
  std::string command;
  std::string args;
  std::string reply;
};

TEST_F(CommandTest, ArgumentReadersAnswerExactTexts) {
  const std::int64_t id = add_texture("Dust");
  const std::string file = (dir / "images/texture-1.jpg").string();
  // dump() gives the path as a quoted, escaped JSON string literal, so it can be spliced into the
  // argument texts below.
  const std::string path = json(file).dump();
  // Each detail names the JSON kind found and the kind wanted. 1e3 shows as `1000.0` because a
  // number written with a point or an exponent reads as a float, and 9223372036854775808 is one
  // past the largest i64. Key case matters, so collectionid does not give collectionId, and an
  // array body has no keys at all.
  const std::vector<ArgCase> cases = {
      {"relink", R"({"path":)" + path + "}",
       "error: invalid args `id` for command `relink`: command relink missing required key id"},
      {"relink", R"({"id":null,"path":)" + path + "}",
       "error: invalid args `id` for command `relink`: invalid type: unit value, expected i64"},
      {"relink", R"({"id":3.0,"path":)" + path + "}",
       "error: invalid args `id` for command `relink`: invalid type: floating point `3.0`, expected i64"},
      {"relink", R"({"id":1e3,"path":)" + path + "}",
       "error: invalid args `id` for command `relink`: invalid type: floating point `1000.0`, expected i64"},
      {"relink", R"({"id":"5","path":)" + path + "}",
       "error: invalid args `id` for command `relink`: invalid type: string \"5\", expected i64"},
      {"relink", R"({"id":true,"path":)" + path + "}",
       "error: invalid args `id` for command `relink`: invalid type: boolean `true`, expected i64"},
      {"relink", R"({"id":1,"path":{}})",
       "error: invalid args `path` for command `relink`: invalid type: map, expected a string"},
      {"reanalyze", R"({"ids":[1,9223372036854775808]})",
       "error: invalid args `ids` for command `reanalyze`: invalid value: integer `9223372036854775808`, expected i64"},
      {"reanalyze", R"({"ids":5})",
       "error: invalid args `ids` for command `reanalyze`: invalid type: integer `5`, expected a sequence"},
      {"update_textures", R"({"ids":[1],"patch":[]})",
       "error: invalid args `patch` for command `update_textures`: invalid type: sequence, expected a map"},
      {"import_paths", R"({"paths":["a",1]})",
       "error: invalid args `paths` for command `import_paths`: invalid type: integer `1`, expected a string"},
      {"add_to_collection", R"({"collectionid":1,"ids":[1]})",
       "error: invalid args `collectionId` for command `add_to_collection`: command add_to_collection missing required key collectionId"},
      {"render_file_name", R"({"template":"{n}","textureId":1,"n":-1,"total":1,"kit":"k"})",
       "error: invalid args `n` for command `render_file_name`: invalid value: integer `-1`, expected u64"},
      {"render_file_name", R"({"template":"{n}","textureId":1,"n":1,"total":2.5,"kit":"k"})",
       "error: invalid args `total` for command `render_file_name`: invalid type: floating point `2.5`, expected u64"},
      {"remove_tag", R"({"ids":[1],"tag":["x"]})",
       "error: invalid args `tag` for command `remove_tag`: invalid type: sequence, expected a string"},
      {"set_setting", R"(["theme","dark"])",
       "error: invalid args `key` for command `set_setting`: command set_setting missing required key key"},
  };
  // Arguments go in as text so float forms such as 3.0 reach the reader as written.
  for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args), c.reply) << c.command << " " << c.args;

  // No failed read changed anything: the path, the state and the marks are as before.
  EXPECT_EQ(rows("SELECT path, analysis_state FROM textures WHERE id = " + std::to_string(id)), file + "|done");
  EXPECT_TRUE(take_marks().empty());
  EXPECT_FALSE(queued().has_value());
}

// The detail quotes the bad string with its quote, backslash and tab escaped again, so the message
// stays on one line.
TEST_F(CommandTest, StringsInDetailsAreEscaped) {
  EXPECT_EQ(call("relink", R"({"id":"a\"b\\c\td"})"),
            "error: invalid args `id` for command `relink`: invalid type: string \"a\\\"b\\\\c\\td\", expected i64");
}

// A byte body holds no keys, so a command that reads a keyed argument fails on its first key.
TEST_F(CommandTest, ByteBodiesAreRefusedByEveryReader) {
  const Call c = dispatch(shell, "import_paths", std::vector<std::uint8_t>{1, 2, 3});
  ASSERT_TRUE(c.handled);
  EXPECT_EQ(show(*c.reply),
            "error: invalid args `paths` for command `import_paths`: command import_paths expected a value for key "
            "paths but the IPC call used a bytes payload");
  // Commands without arguments ignore the body.
  EXPECT_EQ(show(*dispatch(shell, "list_kits", std::vector<std::uint8_t>{1}).reply), "[]");
}

// Dropping the table makes the command's own query fail after dispatch has accepted it; that error
// must reach the caller as exactly one answer.
TEST_F(CommandTest, FailingBodiesAreAnsweredOnce) {
  exec("DROP TABLE settings");
  const Call c = dispatch(shell, "get_settings", json::object());
  EXPECT_TRUE(c.handled);
  EXPECT_EQ(c.answers, 1);
  EXPECT_EQ(show(*c.reply), "error: no such table: settings");
}

// These commands are handed off: dispatch_command returns true at once and the responder runs
// later on another thread, so the test polls the shared counter. It counts the answer without
// checking its text.
TEST_F(CommandTest, LongCommandsAreHandedOffAndAnsweredLater) {
  for (const std::string name : {"export_kit", "prepare_test_image", "send_to_photoshop"}) {
    auto answers = std::make_shared<std::atomic<int>>(0);
    Invocation inv{name, json::object(), std::make_shared<Responder>([answers](Reply) { ++*answers; })};
    EXPECT_TRUE(dispatch_command(shell, inv)) << name;
    EXPECT_TRUE(eventually([&] { return answers->load() == 1; })) << name;
  }
}

}  // namespace
}  // namespace solvane::testing
