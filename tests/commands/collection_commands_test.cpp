/*
 * These tests call the collection commands through CommandTest::call and check both the reply text
 * and the ids marked changed, read with take_marks. Names are trimmed. A blank name is refused on
 * create but stored on rename. Uniqueness counts case, while the listing sorts without regard to
 * it. A failure passes SQLite's own message, except a taken name, which gets its own text.
 */
#include "commands/collection_commands.h"

#include <set>

#include "commands/command_fixture.h"

namespace solvane::testing {
namespace {

using nlohmann::json;
using Ids = std::vector<std::int64_t>;

TEST_F(CommandTest, CollectionsAreTrimmedUniqueAndListedWithoutRegardToCase) {
  EXPECT_EQ(call("create_collection", R"({"name":"   ","ids":[]})"), "error: Name required");
  const auto a = add_texture("A");
  const auto b = add_texture("B");

  // `a` appears twice in the ids, yet the listing below shows a count of 2 and the marks hold a
  // and b once each. The reply is the new id, which is spliced into the expected listing.
  const std::string cherry = call("create_collection", json{{"name", " cherry "}, {"ids", {a, b, a}}});
  EXPECT_EQ(take_marks(), (Ids{a, b}));
  call("create_collection", json{{"name", "Banana"}, {"ids", {b}}});
  call("create_collection", R"({"name":"apple","ids":[]})");
  // "apple" was given no ids, so only Banana's member b is marked.
  EXPECT_EQ(take_marks(), Ids{b});

  const std::string listed = call("list_collections");
  const json list = json::parse(listed);
  std::vector<std::string> names;
  for (const auto& c : list) names.push_back(c["name"]);
  // A byte-wise order would put "Banana" before "apple"; this listing ignores case.
  EXPECT_EQ(names, (std::vector<std::string>{"apple", "Banana", "cherry"}));
  EXPECT_NE(listed.find(R"({"id":)" + cherry + R"(,"name":"cherry","count":2})"), std::string::npos) << listed;

  EXPECT_EQ(call("create_collection", R"({"name":"apple","ids":[]})"),
            "error: A collection with that name already exists");
  // "Apple" is accepted beside "apple".
  const std::string upper = call("create_collection", R"({"name":"Apple","ids":[]})");  // case counts
  EXPECT_EQ(upper.find("error"), std::string::npos) << upper;
}

TEST_F(CommandTest, CreateCollectionKeepsWhatWasInsertedBeforeAFailure) {
  const auto a = add_texture("A");
  // Texture 999 does not exist. The insert fails on its foreign key after the collection and a's
  // row are already stored, and those rows stay, as the next check shows.
  EXPECT_EQ(call("create_collection", json{{"name", "Dust"}, {"ids", {a, 999}}}),
            "error: FOREIGN KEY constraint failed");
  EXPECT_EQ(
      rows("SELECT c.name, ct.texture_id FROM collections c JOIN collection_textures ct ON ct.collection_id = c.id"),
      "Dust|" + std::to_string(a));
  // A failed create marks nothing, though a's row was kept.
  EXPECT_TRUE(take_marks().empty());
}

TEST_F(CommandTest, OnlyATakenNameGivesTheNameMessage) {
  // Any other failure of the insert or the rename passes SQLite's own text.
  exec("CREATE TRIGGER no_new BEFORE INSERT ON collections BEGIN SELECT RAISE(ABORT, 'read only'); END");
  EXPECT_EQ(call("create_collection", R"({"name":"X","ids":[]})"), "error: read only");
  exec("DROP TRIGGER no_new");

  const std::string x = call("create_collection", R"({"name":"X","ids":[]})");
  call("create_collection", R"({"name":"Y","ids":[]})");
  // " Y " is trimmed to "Y", which is taken.
  EXPECT_EQ(call("rename_collection", R"({"id":)" + x + R"(,"name":" Y "})"),
            "error: A collection with that name already exists");
  exec("CREATE TRIGGER no_rename BEFORE UPDATE ON collections BEGIN SELECT RAISE(ABORT, 'locked'); END");
  // Past the name check, the trigger's own text comes back.
  EXPECT_EQ(call("rename_collection", R"({"id":)" + x + R"(,"name":"Z"})"), "error: locked");
}

TEST_F(CommandTest, RenameCollectionTrimsAndAcceptsBlankNames) {
  const auto a = add_texture("A");
  const std::string id = call("create_collection", json{{"name", "Old"}, {"ids", {a}}});
  take_marks();
  EXPECT_EQ(call("rename_collection", R"({"id":)" + id + R"(,"name":"  New  "})"), "null");
  EXPECT_EQ(rows("SELECT name FROM collections"), "New");
  EXPECT_EQ(call("rename_collection", R"({"id":)" + id + R"(,"name":"   "})"), "null");
  // The blank name is stored as an empty string; a NULL would read "NULL" in rows().
  EXPECT_EQ(rows("SELECT name FROM collections"), "");
  // An unknown id answers null rather than an error.
  EXPECT_EQ(call("rename_collection", R"({"id":999,"name":"Z"})"), "null");
  // Renaming marks no textures.
  EXPECT_TRUE(take_marks().empty());
}

TEST_F(CommandTest, DeleteCollectionAnswersAndMarksItsFormerMembers) {
  const auto a = add_texture("A");
  const auto b = add_texture("B");
  const std::string id = call("create_collection", json{{"name", "C"}, {"ids", {b, a}}});
  take_marks();
  // The reply lists the former members in no fixed order, so it is compared as a set.
  const json members = json::parse(call("delete_collection", R"({"id":)" + id + "}"));
  EXPECT_EQ(std::set<std::int64_t>(members.begin(), members.end()), (std::set<std::int64_t>{a, b}));
  EXPECT_EQ(take_marks(), (Ids{a, b}));
  EXPECT_EQ(rows("SELECT count(*) FROM collection_textures"), "0");
  EXPECT_EQ(rows("SELECT count(*) FROM textures"), "2");

  // Deleting it again answers an empty list and marks nothing.
  EXPECT_EQ(call("delete_collection", R"({"id":)" + id + "}"), "[]");
  EXPECT_TRUE(take_marks().empty());
}

TEST_F(CommandTest, AddAndRemoveMembers) {
  const auto a = add_texture("A");
  const auto b = add_texture("B");
  const std::string id = call("create_collection", R"({"name":"C","ids":[]})");
  const auto cid = std::stoll(id);

  EXPECT_EQ(call("add_to_collection", json{{"collectionId", cid}, {"ids", {a}}}), "null");
  // The old added_at marks a's row. After the second add it still reads 7, so a's row was left
  // alone, while b got a new time.
  exec("UPDATE collection_textures SET added_at = 7");
  EXPECT_EQ(call("add_to_collection", json{{"collectionId", cid}, {"ids", {a, b}}}), "null");
  EXPECT_EQ(rows("SELECT texture_id, added_at = 7 FROM collection_textures ORDER BY texture_id"),
            std::to_string(a) + "|1;" + std::to_string(b) + "|0");
  EXPECT_EQ(take_marks(), (Ids{a, b}));

  EXPECT_EQ(call("remove_from_collection", json{{"collectionId", cid}, {"ids", {a, 999}}}), "null");
  EXPECT_EQ(rows("SELECT texture_id FROM collection_textures"), std::to_string(b));
  // Every given id is marked, even 999, which was never a member.
  EXPECT_EQ(take_marks(), (Ids{a, 999}));

  call("delete_collection", json{{"id", cid}});
  take_marks();
  // The collection is gone, so the insert fails on its foreign key and nothing is marked.
  EXPECT_EQ(call("add_to_collection", json{{"collectionId", cid}, {"ids", {a}}}),
            "error: FOREIGN KEY constraint failed");
  EXPECT_TRUE(take_marks().empty());
}

}  // namespace
}  // namespace solvane::testing
