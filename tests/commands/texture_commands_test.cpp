/*
 * Tests the texture commands through the command fixture. It checks listing order and read errors,
 * queued import and reanalysis requests, and the import status reply. It covers how
 * update_textures takes each patch key and how text limits and a failure part way affect rows and
 * marks. It also covers tag normalising, storage and exact removal, removing textures with their
 * cache files, relinking and the missing-file check. take_marks returns the texture ids the
 * commands marked since the last call, and queued returns the next queued request, if any.
 */
#include "commands/texture_commands.h"

#include <algorithm>
#include <map>

#include "commands/command_fixture.h"
#include "db/texture.h"
#include "import/import_status.h"

namespace solvane::testing {
namespace {

using nlohmann::json;
using Ids = std::vector<std::int64_t>;

// Turns a texture id into SQL text.
std::string id_text(std::int64_t id) { return std::to_string(id); }

// Makes every update of one texture row fail with "boom".
void fail_updates_of(CommandTest& t, const std::string& table, const std::string& when) {
  // The trigger is named after the table, so each table can get only one such trigger per test.
  t.exec("CREATE TRIGGER fail_" + table + " BEFORE UPDATE ON " + table + " WHEN " + when +
         " BEGIN SELECT RAISE(ABORT, 'boom'); END");
}

// Textures are listed by import time, newest first, with equal times broken by the higher id.
TEST_F(CommandTest, ListsTexturesNewestFirst) {
  const auto a = add_texture("A");
  const auto b = add_texture("B");
  const auto c = add_texture("C");
  // a and c share import time 50; b keeps the time add_texture gave it, which the order below
  // requires to be later.
  exec("UPDATE textures SET imported_at = 50 WHERE id IN (" + id_text(a) + ", " + id_text(c) + ")");
  call("add_tag", json{{"ids", {b}}, {"tag", "wood"}});

  const json list = json::parse(call("list_textures"));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["id"], b);
  // a and c share import time 50, and c has the higher id.
  EXPECT_EQ(list[1]["id"], c);  // equal import times: the higher id first
  EXPECT_EQ(list[2]["id"], a);
  // Each entry carries its texture's tags.
  EXPECT_EQ(list[0]["tags"], json({"wood"}));

  // A blob title makes the whole listing fail with the row-conversion error; column 2 is the
  // title.
  exec("UPDATE textures SET title = X'00' WHERE id = " + id_text(a));
  EXPECT_EQ(call("list_textures"), "error: Invalid column type Blob at index: 2, name: title");
}

TEST_F(CommandTest, ImportPathsQueuesEvenAnEmptyList) {
  // Paths are queued as sent, relative ones and spaces included.
  EXPECT_EQ(call("import_paths", R"({"paths":["/a/b.png","rel/c d.jpg"]})"), "null");
  // An empty list still queues an Import request.
  EXPECT_EQ(call("import_paths", R"({"paths":[]})"), "null");
  // Requests come out in the order they were queued.
  auto first = queued();
  ASSERT_TRUE(first && std::holds_alternative<Import>(*first));
  EXPECT_EQ(std::get<Import>(*first).paths, (std::vector<std::filesystem::path>{"/a/b.png", "rel/c d.jpg"}));
  auto second = queued();
  ASSERT_TRUE(second && std::holds_alternative<Import>(*second));
  EXPECT_TRUE(std::get<Import>(*second).paths.empty());
}

TEST_F(CommandTest, ImportStatusAnswersTheCurrentStatus) {
  {
    // The status is filled in under its lock, which is released at the end of the block.
    auto status = state->progress->lock();
    status->active = true;
    status->phase = "adding";
    status->found = 3;
  }
  record_failure(state->progress, "/x.psd", "bad");
  // The reply is the JSON of a snapshot of the shared progress, recorded failure included.
  EXPECT_EQ(call("import_status"), import_status_to_json(snapshot(state->progress)));
  EXPECT_NE(call("import_status").find("\"phase\":\"adding\""), std::string::npos);
}

// A patch as JSON text and the texture's columns once it is applied.
struct PatchCase {
  std::string patch;
  std::string columns;  // title|notes|blend|blend_source|rating|category|category_source afterwards
};

TEST_F(CommandTest, UpdateTexturesStoresAcceptedPatchValues) {
  const auto id = add_texture("Base");
  // Run before each case, so every case starts from the same row.
  const std::string reset =
      "UPDATE textures SET title = 'Base', notes = 'n', blend = NULL, blend_source = NULL, rating = 3, "
      "category = 'Grunge', category_source = 'filename' WHERE id = " +
      id_text(id);
  const std::string select =
      "SELECT title, notes, blend, blend_source, rating, category, category_source FROM textures WHERE id = " +
      id_text(id);
  const std::string unchanged = "Base|n|NULL|NULL|3|Grunge|filename";
  // Titles are trimmed, and blank or non-string titles are skipped. An empty note is stored and a
  // null note skipped. Any blend string is stored as sent, with blend_source 'user'. Integer
  // ratings are clamped to 0..5, e.g. 7 gives 5 and -2 gives 0; a float, a string, null or a value
  // beyond int64 gives 0. An empty or null category clears it, with source 'user'. Unknown keys
  // and wrongly cased keys are ignored.
  const std::vector<PatchCase> cases = {
      {R"({"title":"  Old Paper \t"})", "Old Paper|n|NULL|NULL|3|Grunge|filename"},
      {R"({"title":"   "})", unchanged},
      {R"({"title":5})", unchanged},
      {R"({"notes":""})", "Base||NULL|NULL|3|Grunge|filename"},
      {R"({"notes":null})", unchanged},
      {R"({"blend":"soft-light"})", "Base|n|soft-light|user|3|Grunge|filename"},
      {R"({"blend":"Not A Mode"})", "Base|n|Not A Mode|user|3|Grunge|filename"},  // as sent, not checked
      {R"({"blend":""})", "Base|n||user|3|Grunge|filename"},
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
      {R"({"category":" rusty metal "})", "Base|n|NULL|NULL|3|rusty metal|user"},  // trimmed, not checked
      {R"({"category":5})", unchanged},
      {R"({"colour":"red","Title":"X"})", unchanged},
      {R"({"title":"T","notes":"N","rating":1})", "T|N|NULL|NULL|1|Grunge|filename"},
  };
  // Each case resets the row, applies its patch, checks the columns and collects the marks.
  for (const auto& c : cases) {
    exec(reset);
    EXPECT_EQ(call("update_textures", R"({"ids":[)" + id_text(id) + R"(],"patch":)" + c.patch + "}"), "null");
    EXPECT_EQ(rows(select), c.columns) << c.patch;
    // The id is marked even when every key was skipped.
    EXPECT_EQ(take_marks(), Ids{id}) << c.patch;  // marked even when nothing was accepted
  }

  // With no ids there is nothing to mark.
  EXPECT_EQ(call("update_textures", R"({"ids":[],"patch":{"title":"X"}})"), "null");
  EXPECT_TRUE(take_marks().empty());
}

// Text limits apply only to values that would be stored.
TEST_F(CommandTest, UpdateTexturesRefusesOverLongTextOnlyWhereItWouldBeStored) {
  const auto a = add_texture("Base");
  const auto b = add_texture("Base");
  const std::string select = "SELECT title, notes, blend, rating, category FROM textures ORDER BY id";
  // Every checked column gets a value, so any write shows in `before`.
  exec("UPDATE textures SET notes = 'n', blend = 'screen', rating = 3, category = 'Grunge'");
  const std::string before = rows(select);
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
  // Each refusal gives the message of the field over its limit.
  const std::vector<Refusal> cases = {
      {{{"title", repeat(alpha, 501)}}, "A title can have at most 500 characters"},
      {{{"title", " " + repeat("t", 501) + " "}}, "A title can have at most 500 characters"},
      {{{"notes", repeat("n", 20001)}}, "Notes can have at most 20000 characters"},
      {{{"notes", std::string(10'000'000, 'x')}}, "Notes can have at most 20000 characters"},
      {{{"category", repeat("c", 501)}}, "A category can have at most 500 characters"},
      {{{"blend", repeat("b", 501)}}, "A blend mode can have at most 500 characters"},
      // A refused key stops the others too, whatever the order.
      {{{"title", "New"}, {"rating", 5}, {"notes", repeat("n", 20001)}}, "Notes can have at most 20000 characters"},
  };
  // A refused patch leaves both rows unchanged.
  for (const auto& c : cases) {
    EXPECT_EQ(call("update_textures", json{{"ids", {a, b}}, {"patch", c.patch}}), "error: " + c.error)
        << c.patch.dump().substr(0, 80);
    EXPECT_EQ(rows(select), before);
    // With no ids nothing would be stored: no statement, no mark, no refusal.
    EXPECT_EQ(call("update_textures", json{{"ids", json::array()}, {"patch", c.patch}}), "null");
  }
  // Neither refusals nor empty-id calls marked anything.
  EXPECT_TRUE(take_marks().empty());

  // A key that is skipped is not measured: a blank title over the limit changes nothing.
  EXPECT_EQ(call("update_textures", json{{"ids", {a}}, {"patch", {{"title", std::string(600, ' ')}}}}), "null");
  // The over-long blank title was skipped, not refused, so nothing changed.
  EXPECT_EQ(rows(select), before);
  // The skipped call still marks a.
  EXPECT_EQ(take_marks(), Ids{a});

  // At the limits, counted in characters after trimming, everything is stored.
  const json accepted = {{"title", "  " + repeat(alpha, 500) + "  "},
                         {"notes", repeat(alpha, 20000)},
                         {"category", repeat("c", 500)},
                         {"blend", repeat("b", 500)}};
  // The title is 500 two-byte characters once its spaces are trimmed, and the notes are 20000 such
  // characters (40000 bytes). Both are within their limits.
  EXPECT_EQ(call("update_textures", json{{"ids", {a}}, {"patch", accepted}}), "null");
  EXPECT_EQ(rows("SELECT length(title), length(notes), length(category), length(blend) FROM textures WHERE id = " +
                 id_text(a)),
            "500|20000|500|500");
}

// A command that fails part way keeps the rows written before the failure, as statements run
// one by one would, and marks no id.
TEST_F(CommandTest, AFailurePartWayKeepsTheRowsWrittenBeforeItAndMarksNothing) {
  // Three textures are made, and the trigger of each case fails at b.
  const auto a = add_texture("A");
  const auto b = add_texture("B");
  const auto c = add_texture("C");
  // Collection 1 is kept through every case for the collection commands.
  exec("INSERT INTO collections(id, name, created_at) VALUES (1, 'Held', 0)");
  const json abc = {a, b, c};
  // Trigger body that aborts with 'boom'.
  const std::string raise = " BEGIN SELECT RAISE(ABORT, 'boom'); END";
  // The textures trigger fires only for b's row.
  const std::string update_of_b = " ON textures WHEN NEW.id = " + id_text(b) + raise;
  // The tag and membership triggers fire only for b's rows.
  const std::string when_b = " WHEN OLD.texture_id = " + id_text(b) + raise;
  struct Case {
    std::string name;
    std::string setup;  // the data and the trigger that fails for b
    std::string command;
    json args;
    std::string check;  // what is stored afterwards
    std::string stored;
  };
  // add_tag, add_to_collection and create_collection fail on the unknown id 999999 through the
  // foreign key, so only ids before it in the list are written. With ids c, a, 999999, b, the new
  // collection keeps a and c but not b. In the "first id" case b comes first, so nothing is
  // written.
  const std::vector<Case> cases = {
      {"update_textures", "CREATE TRIGGER boom BEFORE UPDATE" + update_of_b, "update_textures",
       json{{"ids", abc}, {"patch", {{"title", "New"}}}}, "SELECT title FROM textures ORDER BY id", "New;B;C"},
      // Keys go in key order: notes are written for all three before the title fails at b.
      {"update_textures, second key", "CREATE TRIGGER boom BEFORE UPDATE OF title" + update_of_b, "update_textures",
       json{{"ids", abc}, {"patch", {{"title", "New"}, {"notes", "N"}}}},
       "SELECT title || notes FROM textures ORDER BY id", "NewN;BN;CN"},
      {"update_textures, first id", "CREATE TRIGGER boom BEFORE UPDATE" + update_of_b, "update_textures",
       json{{"ids", {b, a}}, {"patch", {{"title", "New"}}}}, "SELECT title FROM textures ORDER BY id", "A;B;C"},
      {"add_tag", "", "add_tag", json{{"ids", {a, c, 999999}}, {"tag", "dust"}},
       "SELECT texture_id FROM tags ORDER BY texture_id", id_text(a) + ";" + id_text(c)},
      {"remove_tag",
       "INSERT INTO tags(texture_id, tag, source) SELECT id, 'dust', 'user' FROM textures;"
       "CREATE TRIGGER boom BEFORE DELETE ON tags" +
           when_b,
       "remove_tag", json{{"ids", abc}, {"tag", "dust"}}, "SELECT texture_id FROM tags ORDER BY texture_id",
       id_text(b) + ";" + id_text(c)},
      {"add_to_collection", "", "add_to_collection", json{{"collectionId", 1}, {"ids", {a, 999999, c}}},
       "SELECT texture_id FROM collection_textures", id_text(a)},
      {"remove_from_collection",
       "INSERT INTO collection_textures SELECT 1, id, 0 FROM textures;"
       "CREATE TRIGGER boom BEFORE DELETE ON collection_textures" +
           when_b,
       "remove_from_collection", json{{"collectionId", 1}, {"ids", abc}},
       "SELECT texture_id FROM collection_textures ORDER BY texture_id", id_text(b) + ";" + id_text(c)},
      {"create_collection", "", "create_collection", json{{"name", "New"}, {"ids", {c, a, 999999, b}}},
       "SELECT texture_id FROM collection_textures JOIN collections ON id = collection_id WHERE name = 'New' "
       "ORDER BY texture_id",
       id_text(a) + ";" + id_text(c)},
  };
  // Each case restores the rows first, then adds its own data and trigger.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // char(64 + id − a + 1) titles the textures 'A', 'B', 'C'. For a that is 64 + 1 = 65, 'A',
    // assuming the three ids are consecutive.
    exec("DROP TRIGGER IF EXISTS boom; DELETE FROM tags; DELETE FROM collection_textures; "
         "DELETE FROM collections WHERE id <> 1; UPDATE textures SET notes = '', title = char(64 + id - " +
         id_text(a) + " + 1);" + k.setup);
    // Every case must fail.
    EXPECT_TRUE(call(k.command, k.args).starts_with("error: ")) << k.command;
    // Rows written before the failure are kept.
    EXPECT_EQ(rows(k.check), k.stored);
    // A failed command marks no id, even ones whose rows it wrote.
    EXPECT_TRUE(take_marks().empty());
  }
}

// reanalyze resets ids in list order, so a is reset before the update of b aborts.
TEST_F(CommandTest, AFailedReanalysisKeepsWhatItResetAndMarksAndQueuesNothing) {
  const auto a = add_texture("A");
  const auto b = add_texture("B");
  const auto c = add_texture("C");
  // Any update of b's row aborts with 'boom'.
  fail_updates_of(*this, "textures", "NEW.id = " + id_text(b));
  EXPECT_EQ(call("reanalyze", json{{"ids", {a, b, c}}}), "error: boom");
  // a stays 'pending'; b and c keep the 'done' state they were added with.
  EXPECT_EQ(rows("SELECT analysis_state FROM textures ORDER BY id"), "pending;done;done");
  // After the failure, nothing is marked.
  EXPECT_TRUE(take_marks().empty());
  // After the failure, nothing is queued.
  EXPECT_FALSE(queued().has_value());
}

// The steps run in this order: trim white space, strip leading '#', lower-case, then turn each
// space into a hyphen. For "# foo" the '#' goes after trimming, leaving " foo", and that space
// becomes "-foo". Only leading '#' are stripped, so "#x#" gives "x#". Two spaces give two hyphens.
TEST(NormalizeTag, TrimsStripsNumberSignsLowersAndHyphenatesSpaces) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  #Wood Grain ", "wood-grain"},
      {"##a  b", "a--b"},
      {"# foo", "-foo"},
      {"###", ""},
      {" \t\n", ""},
      {"\xe3\x80\x80"
       "Dust\xe3\x80\x80",
       "dust"},  // ideographic spaces are white space
      // Only the space U+0020 becomes a hyphen; other white space inside stays as it is.
      {"a\tB", "a\tb"},
      {"a\nb", "a\nb"},
      {"a\r\nb c", "a\r\nb-c"},
      {"a\xc2\x85"
       "b",
       "a\xc2\x85"
       "b"},  // NEL
      {"a\xe2\x80\xa8"
       "b",
       "a\xe2\x80\xa8"
       "b"},  // LINE SEPARATOR
      {"a\xc2\xa0"
       "b",
       "a\xc2\xa0"
       "b"},  // NO-BREAK SPACE
      {"\xc3\x89"
       "CRAN",
       "\xc3\xa9"
       "cran"},                   // full Unicode lower-casing
      {"\xc4\xb0", "i\xcc\x87"},  // U+0130 lower-cases to two characters
      {"#x#", "x#"},
  };
  // The input is streamed with a failure so the failing case can be seen.
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_tag(in), out) << in;
}

// An id repeated in the list stores one tag and one mark.
TEST_F(CommandTest, AddTagStoresNormalisedUserTags) {
  const auto a = add_texture("A");
  // An existing automatic tag with the same normalised text is taken over as a user tag.
  exec("INSERT INTO tags(texture_id, tag, source) VALUES (" + id_text(a) + ", 'wood-grain', 'auto')");
  EXPECT_EQ(call("add_tag", json{{"ids", {a, a}}, {"tag", "  #Wood Grain "}}), "null");
  EXPECT_EQ(rows("SELECT tag, source FROM tags"), "wood-grain|user");
  EXPECT_EQ(take_marks(), Ids{a});

  // A tag that normalises to nothing is skipped, and nothing is marked.
  EXPECT_EQ(call("add_tag", json{{"ids", {a}}, {"tag", "###"}}), "null");
  EXPECT_TRUE(take_marks().empty());

  // Tagging an unknown id fails on the foreign key, and nothing is marked.
  EXPECT_EQ(call("add_tag", json{{"ids", {a, 999}}, {"tag", "x"}}), "error: FOREIGN KEY constraint failed");
  EXPECT_TRUE(take_marks().empty());
}

// A tag reads back as it was stored, white space and control characters inside included, in
// the list and in the records the page is sent; only U+001F, which the list splits tags at, is
// refused.
TEST_F(CommandTest, AddTagStoresWhatReadsBackWholeAndRefusesTheTagSeparator) {
  // U+001F is refused only when the tag would be stored.
  const auto a = add_texture("A");
  EXPECT_EQ(call("add_tag", json{{"ids", {a}}, {"tag", "dust\x1fgrain"}}),
            "error: A tag can't contain the character U+001F");
  EXPECT_EQ(call("add_tag", json{{"ids", json::array()}, {"tag", "dust\x1fgrain"}}), "null");  // nothing stored
  EXPECT_EQ(rows("SELECT count(*) FROM tags"), "0");
  EXPECT_TRUE(take_marks().empty());

  const std::string nel = "a\xc2\x85"
                          "b";
  const std::string c1 = "a\xc2\x9f"
                         "b";
  // The kept tags include a tab, a newline, NEL, an embedded NUL, U+0001, DEL and a C1 control.
  const std::vector<std::string> kept = {"Wood\tGrain", "a\nb", nel, std::string("a\0b", 3), "\x01", "x\x7f", c1};
  std::vector<std::string> stored;
  for (const auto& tag : kept) {
    EXPECT_EQ(call("add_tag", json{{"ids", {a}}, {"tag", tag}}), "null") << tag;
    // normalize_tag gives the form each tag is stored in.
    stored.push_back(normalize_tag(tag));
  }
  // The tab stays inside the tag; only the case changes.
  EXPECT_EQ(stored[0], "wood\tgrain");
  auto sorted = [](std::vector<std::string> tags) {
    std::sort(tags.begin(), tags.end());
    return tags;
  };
  // The list and the loaded records must both give back the stored tags. They are sorted because
  // their order is not fixed.
  EXPECT_EQ(sorted(json::parse(call("list_textures"))[0]["tags"]), sorted(stored));
  // The loaded records must give back the same tags.
  EXPECT_EQ(sorted(load_textures_by_ids(*state->db->lock(), {a}).at(0).tags), sorted(stored));

  // Each tag can be removed by the stored form it reads back as.
  for (const auto& tag : stored) EXPECT_EQ(call("remove_tag", json{{"ids", {a}}, {"tag", tag}}), "null");
  EXPECT_EQ(rows("SELECT count(*) FROM tags"), "0");
}

// remove_tag compares text exactly, without normalising.
TEST_F(CommandTest, RemoveTagMatchesTheTextExactly) {
  const auto a = add_texture("A");
  call("add_tag", json{{"ids", {a}}, {"tag", "wood"}});
  // Clears the mark made by add_tag.
  take_marks();
  // "Wood" matches nothing, yet a is still marked.
  EXPECT_EQ(call("remove_tag", json{{"ids", {a}}, {"tag", "Wood"}}), "null");
  EXPECT_EQ(rows("SELECT tag FROM tags"), "wood");
  EXPECT_EQ(take_marks(), Ids{a});
  // The exact text removes the tag.
  EXPECT_EQ(call("remove_tag", json{{"ids", {a}}, {"tag", "wood"}}), "null");
  EXPECT_EQ(rows("SELECT count(*) FROM tags"), "0");
}

// Only files that are really inside the cache folder are deleted with their textures.
TEST_F(CommandTest, RemoveTexturesDeletesOnlyCachedFilesInsideTheCache) {
  const auto cache = state->cache_dir;
  const auto thumb = cache / "thumbs/a.jpg";
  const auto preview = cache / "previews/a.jpg";
  const auto outside = dir / "outside.jpg";
  const auto sibling = dir / "data/cache2/b.jpg";
  for (const auto& p : {thumb, preview, outside, sibling}) write_file(p, "x");

  const auto a = add_texture("A", thumb.string(), preview.string());
  // b's thumbnail path climbs out of the cache with "..". Its preview lies in a folder whose name
  // merely begins with the cache folder's name.
  const auto b = add_texture("B", (cache / "../../outside.jpg").string(), sibling.string());
  const auto kept = add_texture("Kept");
  call("create_collection", json{{"name", "C"}, {"ids", {a, b, kept}}});
  take_marks();

  // The unknown id 12345 is ignored, and the reply is still "null".
  EXPECT_EQ(call("remove_textures", json{{"ids", {a, b, 12345}}}), "null");
  EXPECT_EQ(rows("SELECT id FROM textures"), id_text(kept));
  // Collection memberships of removed textures go too.
  EXPECT_EQ(rows("SELECT texture_id FROM collection_textures"), id_text(kept));
  EXPECT_FALSE(std::filesystem::exists(thumb));
  EXPECT_FALSE(std::filesystem::exists(preview));
  EXPECT_TRUE(std::filesystem::exists(outside));                       // reached through ".." only
  EXPECT_TRUE(std::filesystem::exists(sibling));                       // "cache2" is not inside "cache"
  EXPECT_TRUE(std::filesystem::exists(dir / "images/texture-1.jpg"));  // the user's file stays
  // Removed textures are not marked.
  EXPECT_TRUE(take_marks().empty());
}

// Each case lists the order of ids sent, then the titles left after the failure at b.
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
    // Each case starts from no textures and no trigger.
    exec("DROP TRIGGER IF EXISTS refuse");
    exec("DELETE FROM textures");
    const auto cache = state->cache_dir;
    std::map<std::string, std::int64_t> id_of;
    // Textures are titled a, b and c, each with a cached thumbnail and a tag.
    for (const std::string name : {"a", "b", "c"}) {
      write_file(cache / ("thumbs/" + name + ".jpg"), "x");
      id_of[name] = add_texture(name, (cache / ("thumbs/" + name + ".jpg")).string());
      call("add_tag", json{{"ids", {id_of[name]}}, {"tag", "wood"}});
    }
    // Deleting b's row aborts.
    exec("CREATE TRIGGER refuse BEFORE DELETE ON textures WHEN old.title = 'b' BEGIN SELECT RAISE(ABORT, 'boom'); END");

    Ids ids;
    for (const auto& name : order) ids.push_back(id_of[name]);
    // The ids go in the order this case names.
    EXPECT_EQ(call("remove_textures", json{{"ids", ids}}), "error: boom");
    EXPECT_EQ(rows("SELECT title FROM textures ORDER BY title"), left);
    // One tag per texture left, counted as ';' + 1; for "b;c" that gives 2.
    EXPECT_EQ(rows("SELECT count(*) FROM tags"), std::to_string(std::count(left.begin(), left.end(), ';') + 1));
    // A thumbnail survives exactly when its texture was not removed.
    for (const std::string name : {"a", "b", "c"})
      EXPECT_EQ(std::filesystem::exists(cache / ("thumbs/" + name + ".jpg")), left.find(name) != std::string::npos)
          << name;
    // The failure leaves no transaction open on the connection.
    EXPECT_FALSE(state->db->lock()->in_transaction());
  }
}

// A duplicate id is reset and marked once, but the queued request keeps the list as sent.
TEST_F(CommandTest, ReanalyzeResetsStateMarksAndQueues) {
  const auto a = add_texture("A");
  EXPECT_EQ(call("reanalyze", json{{"ids", {a, a}}}), "null");
  EXPECT_EQ(rows("SELECT analysis_state FROM textures"), "pending");
  EXPECT_EQ(take_marks(), Ids{a});
  auto request = queued();
  ASSERT_TRUE(request && std::holds_alternative<Analyze>(*request));
  EXPECT_EQ(std::get<Analyze>(*request).ids, (Ids{a, a}));

  // An empty list queues nothing.
  EXPECT_EQ(call("reanalyze", R"({"ids":[]})"), "null");
  EXPECT_FALSE(queued().has_value());
}

// Only a path to a regular file is accepted; a symbolic link to one counts.
TEST_F(CommandTest, RelinkAcceptsOnlyRegularFiles) {
  const auto a = add_texture("A");
  exec("UPDATE textures SET missing = 1");
  const auto target = dir / "moved/real.png";
  write_file(target, "png");
  const auto link = dir / "moved/link.png";
  std::filesystem::create_symlink(target, link);

  // A directory and a missing path both give the same error.
  for (const auto& bad : {(dir / "moved").string(), (dir / "nothing.png").string()}) {
    EXPECT_EQ(call("relink", json{{"id", a}, {"path", bad}}), "error: File not found");
  }
  // Refused relinks mark nothing.
  EXPECT_TRUE(take_marks().empty());

  EXPECT_EQ(call("relink", json{{"id", a}, {"path", link.string()}}), "null");
  // The link's own path is stored, and the missing flag is cleared.
  EXPECT_EQ(rows("SELECT path, missing FROM textures"), link.string() + "|0");
  EXPECT_EQ(take_marks(), Ids{a});
}

// check_missing sets `missing` from whether each path exists, and marks only the rows whose flag
// changed.
TEST_F(CommandTest, CheckMissingMarksChangedRows) {
  const auto a = add_texture("A");
  const auto b = add_texture("B");
  // b's path is made to point nowhere.
  exec("UPDATE textures SET path = '/nowhere/x.jpg' WHERE id = " + id_text(b));
  EXPECT_EQ(call("check_missing"), "null");
  EXPECT_EQ(rows("SELECT id, missing FROM textures ORDER BY id"), id_text(a) + "|0;" + id_text(b) + "|1");
  // a's flag did not change, so only b is marked.
  EXPECT_EQ(take_marks(), Ids{b});
}

}  // namespace
}  // namespace solvane::testing
