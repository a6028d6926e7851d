#include "db/texture.h"

#include <gtest/gtest.h>

#include "db/library.h"
#include "support/test_support.h"
#include "support/texture_rows.h"

namespace solvane {
namespace {

using testing::TempDir;

struct Library {
  TempDir dir;
  db::Connection conn = db::open_library(dir.path());

  std::int64_t insert(const std::string& title, const std::string& hash) {
    return testing::insert_texture(
        conn,
        {.path = "/p/" + title, .hash = hash, .title = title, .file_name = title, .file_size = 10, .imported_at = 100});
  }
};

TEST(Texture, FullRowGivesGoldenJson) {
  Library lib;
  testing::insert_texture(lib.conn, {.id = 7,
                                     .path = R"(/tex/Dust "01".png)",
                                     .hash = "abc",
                                     .title = "Dust \"Plate\"\t01",
                                     .file_name = "Dust.png",
                                     .width = 4000,
                                     .height = 3000,
                                     .bit_depth = 16,
                                     .channels = 4,
                                     .has_alpha = 1,
                                     .file_size = 123456,
                                     .mtime = 1700000000,
                                     .imported_at = 1700000100,
                                     .analysis_state = "done",
                                     .category = "Grunge",
                                     .category_source = "filename",
                                     .tone = "dark",
                                     .blend = "screen",
                                     .blend_source = "auto",
                                     .brightness = 0.5,
                                     .contrast = 1,
                                     .saturation = 0.0000001,
                                     .mono = 0,
                                     .palette = "#0A7FFF,#000000",
                                     .thumb = "/c/thumbs/abc.png",
                                     .preview = "/c/previews/abc.png",
                                     .rating = 4,
                                     .notes = "ノート"});
  lib.conn.exec(R"SQL(
    INSERT INTO tags VALUES (7, 'dust', 'auto');
    INSERT INTO collections VALUES (3, 'Best', 1);
    INSERT INTO collection_textures VALUES (3, 7, 1);
  )SQL");
  const auto textures = load_textures_by_ids(lib.conn, {7});
  ASSERT_EQ(textures.size(), 1u);
  EXPECT_EQ(textures_to_json(textures),
            R"([{"id":7,"path":"/tex/Dust \"01\".png","title":"Dust \"Plate\"\t01","fileName":"Dust.png",)"
            R"("format":"PNG","width":4000,"height":3000,"bitDepth":16,"channels":4,"hasAlpha":true,)"
            R"("fileSize":123456,"importedAt":1700000100,"analysisState":"done","analysisError":null,)"
            R"("category":"Grunge","categorySource":"filename","tone":"dark","blend":"screen",)"
            R"("blendSource":"auto","brightness":0.5,"contrast":1.0,"saturation":1e-7,"mono":false,)"
            R"("palette":["#0A7FFF","#000000"],"seamless":null,"thumb":"/c/thumbs/abc.png",)"
            R"("preview":"/c/previews/abc.png","rating":4,"notes":"ノート","missing":false,)"
            R"("tags":["dust"],"collections":[3]}])");
}

TEST(Texture, NewRowHasNullsAndEmptyLists) {
  Library lib;
  const auto id = lib.insert("Plain", "h1");
  const auto json = textures_to_json(load_textures_by_ids(lib.conn, {id}));
  EXPECT_NE(json.find(R"("width":null,"height":null,"bitDepth":null,"channels":null,"hasAlpha":false)"),
            std::string::npos);
  EXPECT_NE(json.find(R"("mono":null,"palette":[],"seamless":null)"), std::string::npos);
  EXPECT_NE(json.find(R"("tags":[],"collections":[])"), std::string::npos);
  EXPECT_EQ(textures_to_json({}), "[]");
}

TEST(Texture, ListColumnsSplitWithoutDroppingPieces) {
  Library lib;
  const auto id = lib.insert("T", "h1");
  struct Case {
    const char* palette;  // nullptr: NULL
    std::vector<std::string> expected;
  };
  const Case cases[] = {{nullptr, {}}, {"", {""}}, {"#111111,#222222", {"#111111", "#222222"}}, {",", {"", ""}}};
  for (const auto& c : cases) {
    db::Statement s = lib.conn.prepare("UPDATE textures SET palette = ?2 WHERE id = ?1");
    s.bind(1, id);
    if (c.palette) s.bind(2, c.palette);
    else s.bind(2, nullptr);
    s.run();
    EXPECT_EQ(load_textures_by_ids(lib.conn, {id}).at(0).palette, c.expected) << (c.palette ? c.palette : "NULL");
  }
}

TEST(Texture, CollectionPiecesThatAreNotIntegersAreSkipped) {
  // Drive texture_from_row directly with a hand-made 32-column row.
  Library lib;
  std::string sql = "SELECT 1, 'p', 't', 'f', 'PNG', NULL, NULL, NULL, NULL, 0, 1, 1, 'pending', NULL, NULL, NULL,"
                    " NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, '', 0,"
                    " 'a' || char(31) || 'b', '3' || char(31) || 'x' || char(31) || '+5' || char(31) || '' ||"
                    " char(31) || '-' || char(31) || '99999999999999999999' || char(31) || '-7'";
  db::Statement s = lib.conn.prepare(sql);
  ASSERT_TRUE(s.step());
  const Texture t = texture_from_row(s);
  EXPECT_EQ(t.tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(t.collections, (std::vector<std::int64_t>{3, 5, -7}));
}

TEST(Texture, LoadKeepsIdOrderSkipsUnknownAndRepeats) {
  Library lib;
  const auto a = lib.insert("A", "h1");
  const auto b = lib.insert("B", "h2");
  const auto got = load_textures_by_ids(lib.conn, {b, 999, a, b});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].title, "B");
  EXPECT_EQ(got[1].title, "A");
  EXPECT_EQ(got[2].title, "B");
  EXPECT_TRUE(load_textures_by_ids(lib.conn, {}).empty());
  // Read in two steps (the notifier's way), in id order underneath: the same records, same order.
  EXPECT_EQ(textures_to_json(textures_from_rows(read_texture_rows_by_ids(lib.conn, {b, 999, a, b}))),
            textures_to_json(got));
  EXPECT_TRUE(read_texture_rows_by_ids(lib.conn, {}).size() == 0);
}

TEST(Texture, WrongColumnTypeFailsTheWholeLoad) {
  Library lib;
  const auto a = lib.insert("A", "h1");
  const auto b = lib.insert("B", "h2");
  // A text where an integer is required.
  db::Statement s = lib.conn.prepare("UPDATE textures SET rating = 'five' WHERE id = ?1");
  s.bind(1, b).run();
  EXPECT_THROW(load_textures_by_ids(lib.conn, {a, b}), db::DbError);
  // Rows read into a buffer fail with the same text as rows read from the statement.
  std::string direct, buffered;
  try {
    load_textures_by_ids(lib.conn, {a, b});
  } catch (const db::DbError& e) {
    direct = e.what();
  }
  try {
    textures_from_rows(read_texture_rows_by_ids(lib.conn, {a, b}));
  } catch (const db::DbError& e) {
    buffered = e.what();
  }
  EXPECT_EQ(direct, "Invalid column type Text at index: 27, name: rating");
  EXPECT_EQ(buffered, direct);
  // A blob where an optional text is allowed fails too; an integer where a real is wanted reads.
  db::Statement fix = lib.conn.prepare("UPDATE textures SET rating = 0, brightness = 1, tone = X'01' WHERE id = ?1");
  fix.bind(1, b).run();
  EXPECT_THROW(load_textures_by_ids(lib.conn, {b}), db::DbError);
  lib.conn.exec("UPDATE textures SET tone = NULL");
  EXPECT_EQ(load_textures_by_ids(lib.conn, {b}).at(0).brightness, 1.0);
}

}  // namespace
}  // namespace solvane
