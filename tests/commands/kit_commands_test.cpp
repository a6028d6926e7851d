/*
 * Exercises the kit commands against a real library: creating, replacing members, patching,
 * duplicating, listing, deleting and rendering file names. KitTest adds three textures in set-up,
 * and members() reads a kit's texture ids and positions straight from kit_textures. Each test can
 * then compare the stored list with what a command was asked to store. The commands answer new ids
 * as text, which the tests splice into SQL and into later JSON arguments.
 */
#include "commands/kit_commands.h"

#include "commands/command_fixture.h"

namespace solvane::testing {
namespace {

using nlohmann::json;

// Turns an id into the text rows() gives for it, for building expected row strings.
std::string text(std::int64_t v) { return std::to_string(v); }

class KitTest : public CommandTest {
 public:
  void SetUp() override {
    CommandTest::SetUp();
    a = add_texture("Dust Plate");
    b = add_texture("B");
    c = add_texture("C");
  }
  // Rows come back as id|position joined by ';' in position order, so any gap in the positions
  // shows.
  std::string members(const std::string& kit) {
    return rows("SELECT texture_id, position FROM kit_textures WHERE kit_id = " + kit + " ORDER BY position");
  }
  std::int64_t a = 0, b = 0, c = 0;
};

// A repeated id is stored once, at its first index, while positions still follow the list index.
// The name is trimmed, the description is left empty and the template defaults to {n} {title}.
TEST_F(KitTest, CreateKitNamesAndPositionsByListIndex) {
  const std::string kit = call("create_kit", json{{"name", "  Dust "}, {"ids", {a, b, a, c}}});
  EXPECT_EQ(rows("SELECT name, description, filename_template, created_at = updated_at FROM kits"),
            "Dust||{n} {title}|1");
  EXPECT_EQ(members(kit), text(a) + "|0;" + text(b) + "|1;" + text(c) + "|3");  // the repeat used position 2

  // A name made only of spaces falls back to Untitled Kit.
  const std::string untitled = call("create_kit", R"({"name":"   ","ids":[]})");
  EXPECT_EQ(rows("SELECT name FROM kits WHERE id = " + untitled), "Untitled Kit");

  // The kit row and member a are written before texture 999 fails the foreign key, and they stay:
  // the join still finds the Broken kit with one member.
  EXPECT_EQ(call("create_kit", json{{"name", "Broken"}, {"ids", {a, 999}}}), "error: FOREIGN KEY constraint failed");
  EXPECT_EQ(rows("SELECT count(*) FROM kits k JOIN kit_textures m ON m.kit_id = k.id WHERE k.name = 'Broken'"), "1");
  EXPECT_TRUE(take_marks().empty());  // kits are not part of texture records
}

TEST_F(KitTest, SetKitTexturesReplacesTheListInOneTransaction) {
  const std::string kit = call("create_kit", json{{"name", "K"}, {"ids", {c}}});
  // updated_at is pinned to 5 so the checks after each call can see it move forward.
  exec("UPDATE kits SET updated_at = 5");

  // Here repeats are dropped and positions stay dense: a, b, a, c gives 0, 1, 2, where create_kit
  // gave 0, 1, 3.
  EXPECT_EQ(call("set_kit_textures", json{{"id", std::stoll(kit)}, {"ids", {a, b, a, c}}}), "null");
  EXPECT_EQ(members(kit), text(a) + "|0;" + text(b) + "|1;" + text(c) + "|2");
  EXPECT_EQ(rows("SELECT updated_at > 5 FROM kits"), "1");

  EXPECT_EQ(call("set_kit_textures", json{{"id", std::stoll(kit)}, {"ids", {b, 999}}}),
            "error: FOREIGN KEY constraint failed");
  // After the failed replacement the old list is intact, so neither the delete nor the partial
  // insert was kept.
  EXPECT_EQ(members(kit), text(a) + "|0;" + text(b) + "|1;" + text(c) + "|2");
  // The connection is usable again: the transaction was rolled back.
  exec("UPDATE kits SET updated_at = 5");
  EXPECT_EQ(call("set_kit_textures", json{{"id", std::stoll(kit)}, {"ids", json::array()}}), "null");
  EXPECT_EQ(members(kit), "");
  EXPECT_EQ(rows("SELECT updated_at > 5 FROM kits"), "1");

  // An unknown kit id also fails the foreign key rather than being skipped.
  EXPECT_EQ(call("set_kit_textures", json{{"id", 999}, {"ids", {a}}}), "error: FOREIGN KEY constraint failed");
}

struct KitPatchCase {
  std::string patch;
  std::string columns;  // name|description|filename_template afterwards
};

// Each case starts from the same reset row, so one patch and the bumped updated_at are checked
// alone. A blank or non-string name becomes Untitled Kit, a non-string description becomes empty,
// and a blank or null template becomes {n} {title}. Description and template strings are stored
// untrimmed.
TEST_F(KitTest, UpdateKitStoresPatchValues) {
  const std::string kit = call("create_kit", R"({"name":"K","ids":[]})");
  const std::string reset = "UPDATE kits SET name = 'K', description = 'd', filename_template = 't', updated_at = 5";
  const std::vector<KitPatchCase> cases = {
      {R"({"name":"  New  "})", "New|d|t"},
      {R"({"name":"   "})", "Untitled Kit|d|t"},
      {R"({"name":5})", "Untitled Kit|d|t"},
      {R"({"description":" spaced "})", "K| spaced |t"},
      {R"({"description":42})", "K||t"},
      {R"({"filenameTemplate":"   "})", "K|d|{n} {title}"},
      {R"({"filenameTemplate":null})", "K|d|{n} {title}"},
      {R"({"filenameTemplate":" {kit} {n} "})", "K|d| {kit} {n} "},
      {R"({"name":"N","description":"D","filenameTemplate":"{title}"})", "N|D|{title}"},
  };
  for (const auto& c : cases) {
    exec(reset);
    EXPECT_EQ(call("update_kit", R"({"id":)" + kit + R"(,"patch":)" + c.patch + "}"), "null") << c.patch;
    EXPECT_EQ(rows("SELECT name, description, filename_template, updated_at > 5 FROM kits"), c.columns + "|1")
        << c.patch;
  }

  // Patches with no known key, and patches for a missing kit, answer null yet change nothing, not
  // even updated_at.
  exec(reset);
  EXPECT_EQ(call("update_kit", R"({"id":)" + kit + R"(,"patch":{"rating":3}})"), "null");
  EXPECT_EQ(call("update_kit", R"({"id":)" + kit + R"(,"patch":{}})"), "null");
  EXPECT_EQ(call("update_kit", R"({"id":999,"patch":{"name":"X"}})"), "null");
  EXPECT_EQ(rows("SELECT name, description, filename_template, updated_at FROM kits"), "K|d|t|5");
}

TEST_F(KitTest, UpdateKitKeepsEarlierColumnsWhenALaterOneFails) {
  const std::string kit = call("create_kit", R"({"name":"K","ids":[]})");
  exec("CREATE TRIGGER no_rename BEFORE UPDATE OF name ON kits BEGIN SELECT RAISE(ABORT, 'name locked'); END");
  // Patch keys are visited in key order: description, then name.
  EXPECT_EQ(call("update_kit", R"({"id":)" + kit + R"(,"patch":{"name":"N","description":"D"}})"),
            "error: name locked");
  // description was written and not undone when the rename failed, so the patch is not applied as
  // one unit.
  EXPECT_EQ(rows("SELECT name, description FROM kits"), "K|D");
}

TEST_F(KitTest, DuplicateListAndDeleteKits) {
  const std::string kit = call("create_kit", json{{"name", "Dust Pack"}, {"ids", {c, a}}});
  call("update_kit", R"({"id":)" + kit + R"(,"patch":{"description":"Scans","filenameTemplate":"{title}"}})");
  // Setting both timestamps to 1 makes the copies' fresh created_at visible and leaves the
  // original as the least recently updated kit.
  exec("UPDATE kits SET created_at = 1, updated_at = 1");

  // Copying a copy appends " copy" again; each copy keeps the description, the template and the
  // member order.
  const std::string copy = call("duplicate_kit", R"({"id":)" + kit + "}");
  const std::string copy2 = call("duplicate_kit", R"({"id":)" + copy + "}");
  EXPECT_EQ(rows("SELECT name, description, filename_template, created_at > 1 FROM kits WHERE id = " + copy2),
            "Dust Pack copy copy|Scans|{title}|1");
  EXPECT_EQ(members(copy2), text(c) + "|0;" + text(a) + "|1");
  EXPECT_EQ(call("duplicate_kit", R"({"id":999})"), "error: Kit not found");

  const json list = json::parse(call("list_kits"));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list.back()["name"], "Dust Pack");  // least recently updated last
  EXPECT_EQ(list.back()["textureIds"], json({c, a}));

  // Deleting a kit removes its member rows but not the textures; deleting a missing kit still
  // answers null.
  EXPECT_EQ(call("delete_kit", R"({"id":)" + kit + "}"), "null");
  EXPECT_EQ(call("delete_kit", R"({"id":999})"), "null");
  EXPECT_EQ(rows("SELECT count(*) FROM kit_textures WHERE kit_id = " + kit), "0");
  EXPECT_EQ(rows("SELECT count(*) FROM textures"), "3");
}

// {n} is zero-padded to the width of total: 150 has three digits, so 7 becomes 007. The kit name
// Pack "1" comes out as Pack -1, and the reply is a JSON string.
TEST_F(KitTest, RenderFileNameAnswersAJsonString) {
  const auto args = [&](std::int64_t id, const std::string& tmpl) {
    return json{{"template", tmpl}, {"textureId", id}, {"n", 7}, {"total", 150}, {"kit", "Pack \"1\""}};
  };
  EXPECT_EQ(call("render_file_name", args(a, "{n} {title} {kit}")), R"("007 Dust Plate Pack -1")");
  call("remove_textures", json{{"ids", {a}}});
  // Once the texture is removed, rendering a name for it fails.
  EXPECT_EQ(call("render_file_name", args(a, "{n}")), "error: Texture not found");
}

}  // namespace
}  // namespace solvane::testing
