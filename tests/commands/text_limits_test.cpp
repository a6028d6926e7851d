/*
 * Tests longer_than, which compares a text's length in characters (not bytes) with a maximum, and
 * how commands apply text limits. Over-long arguments are refused with a message per field before
 * any row or mark changes, and arguments exactly at the limit are accepted. Names are measured
 * after trimming, and tags after normalising and only when some id would receive them. remove_tag
 * applies no limit, so an old over-long tag can still be removed.
 */
#include "commands/text_limits.h"

#include "commands/command_fixture.h"
#include "commands/dispatch.h"

namespace solvane::testing {
namespace {

using nlohmann::json;

// Concatenates n copies of s. Reserving first avoids regrowing the string for the 20000-copy
// cases.
std::string repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Two bytes each, so byte counting would measure 100 of them as 200.
const std::string ALPHA = "\xce\xb1";          // one character, two bytes
const std::string EMOJI = "\xf0\x9f\x8e\xa8";  // one character, four bytes

// Each case's `longer` says whether the text has more than max characters.
TEST(TextLimits, CountsCharactersNotBytes) {
  struct Case {
    std::string text;
    size_t max;
    bool longer;
  };
  // For example, 100 EMOJI are 400 bytes but 100 characters, so they are not longer than 100. One
  // more "a" makes 101 characters.
  const std::vector<Case> cases = {
      {"", 0, false},
      {"a", 0, true},
      {repeat("a", 100), 100, false},
      {repeat("a", 101), 100, true},
      {repeat(ALPHA, 100), 100, false},
      {repeat(ALPHA, 101), 100, true},
      {repeat(EMOJI, 100), 100, false},
      {repeat(EMOJI, 100) + "a", 100, true},
  };
  for (const auto& c : cases) EXPECT_EQ(longer_than(c.text, c.max), c.longer) << c.text.size() << " " << c.max;
}

// Every text a user stores is refused over its limit before anything is written, and accepted
// at the limit.
TEST_F(CommandTest, RefusesOverLongTextBeforeStoringIt) {
  // The kit and the collection are made with no textures, only so there are rows to patch and
  // rename.
  const auto a = add_texture("A");
  call("create_kit", json{{"name", "Kit"}, {"ids", json::array()}});
  call("create_collection", json{{"name", "Coll"}, {"ids", json::array()}});
  // rows returns the single id as text.
  const std::string kit = rows("SELECT id FROM kits");
  const std::string collection = rows("SELECT id FROM collections");
  // Everything the commands could write is gathered into one row, so one string comparison detects
  // any write.
  const std::string stored =
      "SELECT (SELECT group_concat(tag) FROM tags), (SELECT group_concat(name) FROM collections), "
      "(SELECT group_concat(name || '/' || description || '/' || filename_template) FROM kits), "
      "(SELECT count(*) FROM settings)";
  const std::string before = rows(stored);
  // At the start there are no tags, the kit has an empty description and the default template "{n}
  // {title}", and there are no settings.
  ASSERT_EQ(before, "NULL|Coll|Kit//{n} {title}|0");
  // Ten million characters show the refusal holds for huge input too.
  const std::string huge(10'000'000, 't');

  struct Case {
    std::string command;
    json over;  // arguments one character over the limit
    json at;    // the same at the limit
    std::string error;
  };
  auto kit_patch = [&](const char* key, const std::string& text) {
    // The kit id is parsed from the text that rows returned.
    return json{{"id", std::stoll(kit)}, {"patch", {{key, text}}}};
  };
  // For set_setting both the value and the key are limited, with separate messages.
  const std::vector<Case> cases = {
      {"add_tag",
       {{"ids", {a}}, {"tag", repeat("t", 101)}},
       {{"ids", {a}}, {"tag", repeat("t", 100)}},
       "A tag can have at most 100 characters"},
      {"add_tag",
       {{"ids", {a}}, {"tag", repeat(ALPHA, 101)}},
       {{"ids", {a}}, {"tag", repeat(ALPHA, 100)}},
       "A tag can have at most 100 characters"},
      {"add_tag",
       {{"ids", {a}}, {"tag", huge}},
       {{"ids", {a}}, {"tag", "short"}},
       "A tag can have at most 100 characters"},
      {"create_collection",
       {{"name", repeat("c", 501)}, {"ids", {a}}},
       {{"name", repeat("c", 500)}, {"ids", {a}}},
       "A name can have at most 500 characters"},
      {"rename_collection",
       {{"id", std::stoll(collection)}, {"name", repeat(EMOJI, 501)}},
       {{"id", std::stoll(collection)}, {"name", repeat(EMOJI, 500)}},
       "A name can have at most 500 characters"},
      {"create_kit",
       {{"name", repeat("k", 501)}, {"ids", {a}}},
       {{"name", repeat("k", 500)}, {"ids", {a}}},
       "A name can have at most 500 characters"},
      {"update_kit", kit_patch("name", repeat("k", 501)), kit_patch("name", repeat("n", 500)),
       "A name can have at most 500 characters"},
      {"update_kit", kit_patch("description", repeat("d", 20001)), kit_patch("description", repeat("d", 20000)),
       "A description can have at most 20000 characters"},
      {"update_kit", kit_patch("filenameTemplate", repeat("f", 501)), kit_patch("filenameTemplate", repeat("f", 500)),
       "A file-name template can have at most 500 characters"},
      {"set_setting",
       {{"key", "k"}, {"value", repeat("v", 100001)}},
       {{"key", "k"}, {"value", repeat("v", 100000)}},
       "A setting value can have at most 100000 characters"},
      {"set_setting",
       {{"key", huge}, {"value", "v"}},
       {{"key", repeat("k", 500)}, {"value", "v"}},
       "A setting name can have at most 500 characters"},
  };
  // Each over-limit call must give its exact error and leave every stored text unchanged.
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.command, c.over), "error: " + c.error) << c.command;
    EXPECT_EQ(rows(stored), before) << c.command;
  }
  // Refused commands marked no texture.
  EXPECT_TRUE(take_marks().empty());

  // The at-limit cases run after all the refusals, so earlier refusals cannot hide a later
  // success.
  for (const auto& c : cases) EXPECT_FALSE(call(c.command, c.at).starts_with("error:")) << c.command;
  // The 100-character tag was stored whole.
  EXPECT_EQ(rows("SELECT max(length(tag)) FROM tags"), "100");
  // The 100000-character value was stored whole.
  EXPECT_EQ(rows("SELECT length(value) FROM settings WHERE key = 'k'"), "100000");
}

// A name's limit holds for the name as it would be stored, trimmed: white space around it never
// makes it too long, and a blank one takes the command's own way.
TEST_F(CommandTest, NameLimitsMeasureTheTrimmedName) {
  // A collection and a kit are made for the rename and patch cases.
  call("create_collection", json{{"name", "Coll"}, {"ids", json::array()}});
  call("create_kit", json{{"name", "Kit"}, {"ids", json::array()}});
  const auto collection = std::stoll(rows("SELECT id FROM collections"));
  const auto kit = std::stoll(rows("SELECT id FROM kits"));
  // 600 spaces are over the 500 limit on their own, but trim to nothing.
  const std::string blank(600, ' ');
  // 1700 characters in all, but exactly 500 after trimming.
  const std::string padded = blank + repeat("n", 500) + blank;
  auto kit_patch = [&](const char* key, const std::string& text) {
    return json{{"id", kit}, {"patch", {{key, text}}}};
  };
  struct Case {
    std::string command;
    json args;
    std::string reply;  // "" for any reply that is not an error
    std::string query;
    std::string stored;
  };
  // A kit's name and template are read together, so one case can show what a blank patch did to
  // each.
  const std::string kit_row = "SELECT name || '/' || filename_template FROM kits WHERE id = " + std::to_string(kit);
  // A blank name gives each command its own result. create_collection refuses with "Name
  // required", and rename_collection stores an empty name. create_kit and update_kit store
  // "Untitled Kit". A blank template leaves the stored template unchanged. The cases run in order:
  // the last one reads the name the padded patch stored just before it.
  const std::vector<Case> cases = {
      {"create_collection",
       {{"name", blank}, {"ids", json::array()}},
       "error: Name required",
       "SELECT group_concat(name) FROM collections",
       "Coll"},
      {"create_collection",
       {{"name", blank + "x" + blank}, {"ids", json::array()}},
       "",
       "SELECT name FROM collections WHERE name = 'x'",
       "x"},
      {"rename_collection",
       {{"id", collection}, {"name", blank}},
       "null",
       "SELECT quote(name) FROM collections WHERE id = " + std::to_string(collection),
       "''"},
      {"rename_collection",
       {{"id", collection}, {"name", padded}},
       "null",
       "SELECT length(name) FROM collections WHERE id = " + std::to_string(collection),
       "500"},
      {"create_kit",
       {{"name", blank}, {"ids", json::array()}},
       "",
       "SELECT name FROM kits ORDER BY id DESC LIMIT 1",
       "Untitled Kit"},
      {"create_kit",
       {{"name", padded}, {"ids", json::array()}},
       "",
       "SELECT length(name) FROM kits ORDER BY id DESC LIMIT 1",
       "500"},
      {"update_kit", kit_patch("name", blank), "null", kit_row, "Untitled Kit/{n} {title}"},
      {"update_kit", kit_patch("name", padded), "null",
       "SELECT length(name) FROM kits WHERE id = " + std::to_string(kit), "500"},
      {"update_kit", kit_patch("filenameTemplate", blank), "null", kit_row, repeat("n", 500) + "/{n} {title}"},
  };
  // Each reply is checked, then the stored value its case names.
  for (const auto& c : cases) {
    const std::string reply = call(c.command, c.args);
    // An empty expected reply accepts any non-error reply, such as a created row's JSON.
    if (c.reply.empty()) EXPECT_FALSE(reply.starts_with("error:")) << c.command << ": " << reply;
    else EXPECT_EQ(reply, c.reply) << c.command;
    EXPECT_EQ(rows(c.query), c.stored) << c.command;
  }
}

// The tag's limit holds for the tag as it would be stored: after trimming and the number signs,
// and only when some texture would get it.
TEST_F(CommandTest, TheTagLimitMeasuresTheStoredTag) {
  // Only the ids list and normalising decide whether the tag limit applies.
  const auto a = add_texture("A");
  const std::string over = repeat("t", 101);
  // With no ids nothing would be stored, so even a 101-character tag is not measured.
  EXPECT_EQ(call("add_tag", json{{"ids", json::array()}, {"tag", over}}), "null");
  // Spaces alone normalise to an empty tag, which is skipped without error.
  EXPECT_EQ(call("add_tag", json{{"ids", {a}}, {"tag", std::string(200, ' ')}}), "null");
  // Leading number signs are all stripped, again leaving nothing.
  EXPECT_EQ(call("add_tag", json{{"ids", {a}}, {"tag", repeat("#", 200)}}), "null");
  EXPECT_EQ(rows("SELECT count(*) FROM tags"), "0");
  // The skipped tags marked nothing.
  EXPECT_TRUE(take_marks().empty());

  const std::string at_limit = repeat("t", 100);
  // The spaces are trimmed and the two leading '#' stripped, leaving exactly 100 characters.
  EXPECT_EQ(call("add_tag", json{{"ids", {a}}, {"tag", "   ##" + at_limit + "   "}}), "null");
  EXPECT_EQ(rows("SELECT tag FROM tags"), at_limit);
  // Lower-casing may lengthen a tag past the limit: U+0130 becomes two characters.
  EXPECT_EQ(call("add_tag", json{{"ids", {a}}, {"tag", repeat("\xc4\xb0", 51)}}),
            "error: A tag can have at most 100 characters");
}

// remove_tag measures nothing, so a tag stored over the limit can still be removed.
TEST_F(CommandTest, RemoveTagStillRemovesAnOverLongTagStoredEarlier) {
  const auto a = add_texture("A");
  const std::string old_tag = repeat("x", 5000);
  // The over-long tag is written with SQL directly, bypassing add_tag's limit.
  exec("INSERT INTO tags(texture_id, tag, source) VALUES (" + std::to_string(a) + ", '" + old_tag + "', 'user')");
  // A different 5000-character tag is accepted but matches nothing.
  EXPECT_EQ(call("remove_tag", json{{"ids", {a}}, {"tag", repeat("y", 5000)}}), "null");
  EXPECT_EQ(rows("SELECT count(*) FROM tags"), "1");
  // The exact old text removes the row.
  EXPECT_EQ(call("remove_tag", json{{"ids", {a}}, {"tag", old_tag}}), "null");
  EXPECT_EQ(rows("SELECT count(*) FROM tags"), "0");
}

}  // namespace
}  // namespace solvane::testing
