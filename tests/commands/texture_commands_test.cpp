#include "commands/texture_commands.h"

#include <algorithm>
#include <map>

#include "commands/command_fixture.h"
#include "import/import_status.h"

namespace solvane::testing {
namespace {

using nlohmann::json;
using Ids = std::vector<std::int64_t>;

std::string id_text(std::int64_t id) { return std::to_string(id); }

// Makes every update of one texture row fail with "boom".
void fail_updates_of(CommandTest& t, const std::string& table, const std::string& when) {
  t.exec("CREATE TRIGGER fail_" + table + " BEFORE UPDATE ON " + table + " WHEN " + when +
         " BEGIN SELECT RAISE(ABORT, 'boom'); END");
}

// The library counts as shown once the list's reply has been delivered and let go.
TEST_F(CommandTest, TheLibraryIsShownOnceTheListReplyIsDelivered) {
  add_texture("A");
  state->library_shown = std::make_shared<Gate>();
  std::optional<Call> listed = dispatch(shell, "list_textures", json::object());
  ASSERT_TRUE(listed->reply && listed->reply->until_delivered);
  EXPECT_FALSE(state->library_shown->is_open());
  listed.reset();
  EXPECT_TRUE(state->library_shown->is_open());
}

TEST_F(CommandTest, ListsTexturesNewestFirst) {
  const auto a = add_texture("A");
  const auto b = add_texture("B");
  const auto c = add_texture("C");
  exec("UPDATE textures SET imported_at = 50 WHERE id IN (" + id_text(a) + ", " + id_text(c) + ")");
  call("add_tag", json{{"ids", {b}}, {"tag", "wood"}});

  const json list = json::parse(call("list_textures"));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["id"], b);
  EXPECT_EQ(list[1]["id"], c);  // equal import times: the higher id first
  EXPECT_EQ(list[2]["id"], a);
  EXPECT_EQ(list[0]["tags"], json({"wood"}));

  exec("UPDATE textures SET title = X'00' WHERE id = " + id_text(a));
  EXPECT_EQ(call("list_textures"), "error: Invalid column type Blob at index: 2, name: title");
}

TEST_F(CommandTest, ImportPathsQueuesEvenAnEmptyList) {
  EXPECT_EQ(call("import_paths", R"({"paths":["/a/b.png","rel/c d.jpg"]})"), "null");
  EXPECT_EQ(call("import_paths", R"({"paths":[]})"), "null");
  auto first = queued();
  ASSERT_TRUE(first && std::holds_alternative<Import>(*first));
  EXPECT_EQ(std::get<Import>(*first).paths, (std::vector<std::filesystem::path>{"/a/b.png", "rel/c d.jpg"}));
  auto second = queued();
  ASSERT_TRUE(second && std::holds_alternative<Import>(*second));
  EXPECT_TRUE(std::get<Import>(*second).paths.empty());
}

TEST_F(CommandTest, ImportStatusAnswersTheCurrentStatus) {
  {
    auto status = state->progress->lock();
    status->active = true;
    status->phase = "adding";
    status->found = 3;
  }
  record_failure(state->progress, "/x.psd", "bad");
  EXPECT_EQ(call("import_status"), import_status_to_json(snapshot(state->progress)));
  EXPECT_NE(call("import_status").find("\"phase\":\"adding\""), std::string::npos);
}

struct PatchCase {
  std::string patch;
  std::string columns;  // title|notes|blend|blend_source|rating|category|category_source afterwards
};

TEST_F(CommandTest, UpdateTexturesStoresAcceptedPatchValues) {
  const auto id = add_texture("Base");
  const std::string reset =
      "UPDATE textures SET title = 'Base', notes = 'n', blend = NULL, blend_source = NULL, rating = 3, "
      "category = 'Grunge', category_source = 'filename' WHERE id = " +
      id_text(id);
  const std::string select =
      "SELECT title, notes, blend, blend_source, rating, category, category_source FROM textures WHERE id = " +
      id_text(id);
  const std::string unchanged = "Base|n|NULL|NULL|3|Grunge|filename";
  const std::vector<PatchCase> cases = {
      {R"({"title":"  Old Paper \t"})", "Old Paper|n|NULL|NULL|3|Grunge|filename"},
      {R"({"title":"   "})", unchanged},
      {R"({"title":5})", unchanged},
      {R"({"notes":""})", "Base||NULL|NULL|3|Grunge|filename"},
      {R"({"notes":null})", unchanged},
      {R"({"blend":"soft-light"})", "Base|n|soft-light|user|3|Grunge|filename"},
      {R"({"blend":1})", unchanged},
      {R"({"rating":7})", "Base|n|NULL|NULL|5|Grunge|filename"},
      {R"({"rating":-2})", "Base|n|NULL|NULL|0|Grunge|filename"},
      {R"({"rating":4})", "Base|n|NULL|NULL|4|Grunge|filename"},
      {R"({"rating":3.0})", "Base|n|NULL|NULL|0|Grunge|filename"},
      {R"({"rating":"4"})", "Base|n|NULL|NULL|0|Grunge|filename"},
      {R"({"rating":null})", "Base|n|NULL|NULL|0|Grunge|filename"},
      {R"({"rating":9223372036854775808})", "Base|n|NULL|NULL|0|Grunge|filename"},
      {R"({"category":""})", "Base|n|NULL|NULL|3|NULL|user"},
      {R"({"category":null})", "Base|n|NULL|NULL|3|NULL|user"},
      {R"({"category":" Rust "})", "Base|n|NULL|NULL|3|Rust|user"},
      {R"({"category":5})", unchanged},
      {R"({"colour":"red","Title":"X"})", unchanged},
      {R"({"title":"T","notes":"N","rating":1})", "T|N|NULL|NULL|1|Grunge|filename"},
  };
  for (const auto& c : cases) {
    exec(reset);
    EXPECT_EQ(call("update_textures", R"({"ids":[)" + id_text(id) + R"(],"patch":)" + c.patch + "}"), "null");
    EXPECT_EQ(rows(select), c.columns) << c.patch;
    EXPECT_EQ(take_marks(), Ids{id}) << c.patch;  // marked even when nothing was accepted
  }

  EXPECT_EQ(call("update_textures", R"({"ids":[],"patch":{"title":"X"}})"), "null");
  EXPECT_TRUE(take_marks().empty());
}

TEST_F(CommandTest, UpdateTexturesRefusesUnknownNamesAndOverLongTextChangingNothing) {
  const auto a = add_texture("Base");
  const auto b = add_texture("Base");
  const std::string select = "SELECT title, notes, blend, rating, category FROM textures ORDER BY id";
  exec("UPDATE textures SET notes = 'n', blend = 'screen', rating = 3, category = 'Grunge'");
  const std::string before = rows(select);
  const std::string huge(10'000'000, 'x');
  const std::string alpha = "\xce\xb1";  // one character in two bytes
  auto repeat = [](const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
  };
  struct Refusal {
    json patch;
    std::string error;
  };
  const std::vector<Refusal> cases = {
      {{{"category", "Not A Category"}}, "Unknown category \"Not A Category\""},
      {{{"category", "rust"}}, "Unknown category \"rust\""},  // names match exactly
      {{{"blend", "evil"}}, "Unknown blend mode \"evil\""},
      {{{"blend", ""}}, "Unknown blend mode \"\""},
      {{{"blend", "Screen"}}, "Unknown blend mode \"Screen\""},
      {{{"blend", repeat("b", 1000)}}, "Unknown blend mode \"" + repeat("b", 64) + "\u2026\""},
      {{{"title", repeat(alpha, 501)}}, "A title can have at most 500 characters"},
      {{{"notes", repeat("n", 20001)}}, "Notes can have at most 20000 characters"},
      {{{"notes", huge}}, "Notes can have at most 20000 characters"},
      // A refused key stops the others too, whatever the order.
      {{{"title", "New"}, {"rating", 5}, {"category", "Nope"}}, "Unknown category \"Nope\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call("update_textures", json{{"ids", {a, b}}, {"patch", c.patch}}), "error: " + c.error)
        << c.patch.dump().substr(0, 80);
    EXPECT_EQ(rows(select), before);
  }
  EXPECT_TRUE(take_marks().empty());

  // At the limits, and every name of the two lists, are stored.
  const json accepted = {{"title", repeat(alpha, 500)}, {"notes", repeat(alpha, 20000)}, {"category", " Paint & Ink "}};
  EXPECT_EQ(call("update_textures", json{{"ids", {a}}, {"patch", accepted}}), "null");
  EXPECT_EQ(rows("SELECT length(title), length(notes), category FROM textures WHERE id = " + id_text(a)),
            "500|20000|Paint & Ink");
  for (const char* blend :
       {"normal", "darken", "multiply", "color-burn", "linear-burn", "lighten", "screen", "color-dodge", "linear-dodge",
        "overlay", "soft-light", "hard-light", "difference", "exclusion"}) {
    EXPECT_EQ(call("update_textures", json{{"ids", {a}}, {"patch", {{"blend", blend}}}}), "null") << blend;
  }

  // Values stored before these checks still read back.
  exec("UPDATE textures SET category = 'Not A Category', blend = 'evil' WHERE id = " + id_text(b));
  const auto listed = json::parse(call("list_textures"));
  EXPECT_EQ(listed[0]["category"], "Not A Category");
  EXPECT_EQ(listed[0]["blend"], "evil");
}

TEST_F(CommandTest, AFailureInsideAPerIdLoopKeepsEarlierRowsAndMarksNothing) {
  const auto a = add_texture("A");
  const auto b = add_texture("B");
  const auto c = add_texture("C");
  fail_updates_of(*this, "textures", "NEW.id = " + id_text(b));

  const std::string ids = "[" + id_text(a) + "," + id_text(b) + "," + id_text(c) + "]";
  EXPECT_EQ(call("update_textures", R"({"ids":)" + ids + R"(,"patch":{"title":"New"}})"), "error: boom");
  EXPECT_EQ(rows("SELECT title FROM textures ORDER BY id"), "New;B;C");

  EXPECT_EQ(call("reanalyze", R"({"ids":)" + ids + "}"), "error: boom");
  EXPECT_EQ(rows("SELECT analysis_state FROM textures ORDER BY id"), "pending;done;done");
  EXPECT_FALSE(queued().has_value());

  exec("CREATE TRIGGER fail_tags BEFORE INSERT ON tags WHEN NEW.texture_id = " + id_text(b) +
       " BEGIN SELECT RAISE(ABORT, 'no tags'); END");
  EXPECT_EQ(call("add_tag", R"({"ids":)" + ids + R"(,"tag":"dust"})"), "error: no tags");
  EXPECT_EQ(rows("SELECT texture_id FROM tags"), id_text(a));

  EXPECT_TRUE(take_marks().empty());
}

TEST(NormalizeTag, TrimsStripsNumberSignsLowersAndHyphenates) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  #Wood Grain ", "wood-grain"},
      {"##a  b", "a--b"},
      {"# foo", "-foo"},
      {"###", ""},
      {" \t\n", ""},
      {"\xe3\x80\x80"
       "Dust\xe3\x80\x80",
       "dust"},  // ideographic spaces are white space
      // Line-breaking white space inside becomes a hyphen, one per character, like a space.
      {"a\tB", "a-b"},
      {"a\nb", "a-b"},
      {"a\r\nb", "a--b"},
      {"a\xc2\x85"
       "b",
       "a-b"},  // NEL
      {"a\xe2\x80\xa8"
       "b",
       "a-b"},  // LINE SEPARATOR
      {"a\xc2\xa0"
       "b",
       "a\xc2\xa0"
       "b"},  // a no-break space is not a line break
      {"\xc3\x89"
       "CRAN",
       "\xc3\xa9"
       "cran"},                   // full Unicode lower-casing
      {"\xc4\xb0", "i\xcc\x87"},  // U+0130 lower-cases to two characters
      {"#x#", "x#"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_tag(in), out) << in;
}

TEST_F(CommandTest, AddTagStoresNormalisedUserTags) {
  const auto a = add_texture("A");
  exec("INSERT INTO tags(texture_id, tag, source) VALUES (" + id_text(a) + ", 'wood-grain', 'auto')");
  EXPECT_EQ(call("add_tag", json{{"ids", {a, a}}, {"tag", "  #Wood Grain "}}), "null");
  EXPECT_EQ(rows("SELECT tag, source FROM tags"), "wood-grain|user");
  EXPECT_EQ(take_marks(), Ids{a});

  EXPECT_EQ(call("add_tag", json{{"ids", {a}}, {"tag", "###"}}), "null");
  EXPECT_TRUE(take_marks().empty());

  EXPECT_EQ(call("add_tag", json{{"ids", {a, 999}}, {"tag", "x"}}), "error: FOREIGN KEY constraint failed");
  EXPECT_TRUE(take_marks().empty());
}

TEST_F(CommandTest, AddTagRefusesControlCharactersThatWouldSplitTheTag) {
  const auto a = add_texture("A");
  const std::vector<std::string> refused = {"dust\x1fgrain", std::string("a\0b", 3), "\x01", "x\x7f",
                                            "a\xc2\x9f"
                                            "b"};
  for (const auto& bad : refused) {
    EXPECT_EQ(call("add_tag", json{{"ids", {a}}, {"tag", bad}}), "error: Tags can't contain control characters") << bad;
  }
  EXPECT_EQ(rows("SELECT count(*) FROM tags"), "0");
  EXPECT_TRUE(take_marks().empty());

  // Tabs and line breaks inside a tag are folded: it stays one word on one line.
  EXPECT_EQ(call("add_tag", json{{"ids", {a}},
                                 {"tag", "a\tb\nc\xc2\x85"
                                         "d"}}),
            "null");
  const auto listed = json::parse(call("list_textures"));
  EXPECT_EQ(listed[0]["tags"], json::array({"a-b-c-d"}));
}

TEST_F(CommandTest, RemoveTagMatchesTheTextExactly) {
  const auto a = add_texture("A");
  call("add_tag", json{{"ids", {a}}, {"tag", "wood"}});
  take_marks();
  EXPECT_EQ(call("remove_tag", json{{"ids", {a}}, {"tag", "Wood"}}), "null");
  EXPECT_EQ(rows("SELECT tag FROM tags"), "wood");
  EXPECT_EQ(take_marks(), Ids{a});
  EXPECT_EQ(call("remove_tag", json{{"ids", {a}}, {"tag", "wood"}}), "null");
  EXPECT_EQ(rows("SELECT count(*) FROM tags"), "0");
}

TEST_F(CommandTest, RemoveTexturesDeletesOnlyCachedFilesInsideTheCache) {
  const auto cache = state->cache_dir;
  const auto thumb = cache / "thumbs/a.jpg";
  const auto preview = cache / "previews/a.jpg";
  const auto outside = dir / "outside.jpg";
  const auto sibling = dir / "data/cache2/b.jpg";
  for (const auto& p : {thumb, preview, outside, sibling}) write_file(p, "x");

  const auto a = add_texture("A", thumb.string(), preview.string());
  const auto b = add_texture("B", (cache / "../../outside.jpg").string(), sibling.string());
  const auto kept = add_texture("Kept");
  call("create_collection", json{{"name", "C"}, {"ids", {a, b, kept}}});
  take_marks();

  EXPECT_EQ(call("remove_textures", json{{"ids", {a, b, 12345}}}), "null");
  EXPECT_EQ(rows("SELECT id FROM textures"), id_text(kept));
  EXPECT_EQ(rows("SELECT texture_id FROM collection_textures"), id_text(kept));
  EXPECT_FALSE(std::filesystem::exists(thumb));
  EXPECT_FALSE(std::filesystem::exists(preview));
  EXPECT_TRUE(std::filesystem::exists(outside));                       // reached through ".." only
  EXPECT_TRUE(std::filesystem::exists(sibling));                       // "cache2" is not inside "cache"
  EXPECT_TRUE(std::filesystem::exists(dir / "images/texture-1.jpg"));  // the user's file stays
  EXPECT_TRUE(take_marks().empty());
}

TEST_F(CommandTest, RemoveTexturesStopsAtAFailureKeepingWhatWasRemovedBefore) {
  // The rows are removed in id order, yet a failure keeps exactly the textures before it in
  // the list as sent.
  const struct {
    std::vector<std::string> order;
    std::string left;
  } cases[] = {
      {{"a", "b", "c"}, "b;c"},
      {{"c", "a", "b"}, "b"},
      {{"b", "a", "c"}, "a;b;c"},
  };
  for (const auto& [order, left] : cases) {
    SCOPED_TRACE(left);
    exec("DROP TRIGGER IF EXISTS refuse");
    exec("DELETE FROM textures");
    const auto cache = state->cache_dir;
    std::map<std::string, std::int64_t> id_of;
    for (const std::string name : {"a", "b", "c"}) {
      write_file(cache / ("thumbs/" + name + ".jpg"), "x");
      id_of[name] = add_texture(name, (cache / ("thumbs/" + name + ".jpg")).string());
      call("add_tag", json{{"ids", {id_of[name]}}, {"tag", "wood"}});
    }
    exec("CREATE TRIGGER refuse BEFORE DELETE ON textures WHEN old.title = 'b' BEGIN SELECT RAISE(ABORT, 'boom'); END");

    Ids ids;
    for (const auto& name : order) ids.push_back(id_of[name]);
    EXPECT_EQ(call("remove_textures", json{{"ids", ids}}), "error: boom");
    EXPECT_EQ(rows("SELECT title FROM textures ORDER BY title"), left);
    EXPECT_EQ(rows("SELECT count(*) FROM tags"), std::to_string(std::count(left.begin(), left.end(), ';') + 1));
    for (const std::string name : {"a", "b", "c"})
      EXPECT_EQ(std::filesystem::exists(cache / ("thumbs/" + name + ".jpg")), left.find(name) != std::string::npos)
          << name;
    EXPECT_FALSE(state->db->lock()->in_transaction());
  }
}

TEST_F(CommandTest, ReanalyzeResetsStateMarksAndQueues) {
  const auto a = add_texture("A");
  EXPECT_EQ(call("reanalyze", json{{"ids", {a, a}}}), "null");
  EXPECT_EQ(rows("SELECT analysis_state FROM textures"), "pending");
  EXPECT_EQ(take_marks(), Ids{a});
  auto request = queued();
  ASSERT_TRUE(request && std::holds_alternative<Analyze>(*request));
  EXPECT_EQ(std::get<Analyze>(*request).ids, (Ids{a, a}));

  EXPECT_EQ(call("reanalyze", R"({"ids":[]})"), "null");
  EXPECT_FALSE(queued().has_value());
}

TEST_F(CommandTest, RelinkAcceptsOnlyRegularFiles) {
  const auto a = add_texture("A");
  exec("UPDATE textures SET missing = 1");
  const auto target = dir / "moved/real.png";
  write_file(target, "png");
  const auto link = dir / "moved/link.png";
  std::filesystem::create_symlink(target, link);

  for (const auto& bad : {(dir / "moved").string(), (dir / "nothing.png").string()}) {
    EXPECT_EQ(call("relink", json{{"id", a}, {"path", bad}}), "error: File not found");
  }
  EXPECT_TRUE(take_marks().empty());

  EXPECT_EQ(call("relink", json{{"id", a}, {"path", link.string()}}), "null");
  EXPECT_EQ(rows("SELECT path, missing FROM textures"), link.string() + "|0");
  EXPECT_EQ(take_marks(), Ids{a});
}

TEST_F(CommandTest, CheckMissingMarksChangedRows) {
  const auto a = add_texture("A");
  const auto b = add_texture("B");
  exec("UPDATE textures SET path = '/nowhere/x.jpg' WHERE id = " + id_text(b));
  EXPECT_EQ(call("check_missing"), "null");
  EXPECT_EQ(rows("SELECT id, missing FROM textures ORDER BY id"), id_text(a) + "|0;" + id_text(b) + "|1");
  EXPECT_EQ(take_marks(), Ids{b});
}

}  // namespace
}  // namespace solvane::testing
