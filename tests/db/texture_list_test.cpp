/*
 * Checks that the staged texture listing gives exactly the JSON and the error messages of the
 * simple per-row query. It also checks that ListAhead hands out a listing read in advance only
 * while that listing is still current. The staged listing has three steps: read_library_rows runs
 * under the connection lock, then join_library_pieces and library_rows_json run without it. The
 * result holds the text and cuts, the offsets of the separators between records. The reference for
 * every comparison is list_textures_per_row, written out by textures_to_json.
 */
#include "db/texture_list.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "db/library.h"
#include "db/list_ahead.h"
#include "support/test_support.h"
#include "support/texture_rows.h"

namespace solvane {
namespace {

using testing::TempDir;

struct Library {
  TempDir dir;
  Shared<db::Connection> db = make_shared_locked<db::Connection>(db::open_library(dir.path()));

  void exec(const std::string& sql) { db->lock()->exec(sql); }
  // The reply of the per-row query, written as list_textures writes it.
  std::string per_row_json() {
    auto conn = db->lock();
    return textures_to_json(list_textures_per_row(*conn));
  }
  // Returns the per-row query's error text, or "no error", so it can be compared word for word
  // with what the staged listing throws.
  std::string per_row_error() {
    try {
      auto conn = db->lock();
      list_textures_per_row(*conn);
    } catch (const db::DbError& e) {
      return e.what();
    }
    return "no error";
  }
};

// Textures with every kind of value the passes must reproduce: NULLs, odd texts, equal import
// times, no tags, and (with foreign keys off) pieces that are not plain texts or integers.
void fill_fixture(Library& lib) {
  // Collection ids go in as 3, 10, 2. The expected [2,3,10] shows they are sorted as numbers:
  // sorted as text they would read 10, 2, 3.
  lib.exec("INSERT INTO collections VALUES (3, 'Best', 1), (10, 'Other', 1), (2, 'Two', 1)");
  {
    auto conn = lib.db->lock();
    testing::TextureInserter add(*conn);
    // This texture carries quotes, a backslash, a tab, non-ASCII text, a control byte and a
    // palette with an empty entry, so both writers must escape them the same way.
    add({.id = 1,
         .path = R"(/a/"quoted"\path.png)",
         .title = "Title\twith tab",
         .file_name = "a.png",
         .width = 10,
         .height = 20,
         .bit_depth = 8,
         .channels = 4,
         .has_alpha = 1,
         .file_size = 100,
         .mtime = 5,
         .imported_at = 1000,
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
         .palette = "#0A7FFF,,#000000",
         .seamless = 0.25,
         .thumb = "/c/thumbs/a.png",
         .rating = 3,
         .notes = "ノート \n\x01"});
    // Textures 1, 2 and 7 all have imported_at 1000, so their order comes from the id tie-break
    // (7, 2, 1). Texture 5, at 999, comes last.
    add({.id = 2,
         .path = "/b.png",
         .title = "Beta",
         .file_name = "b.png",
         .file_size = 7,
         .imported_at = 1000,
         .analysis_error = R"(bad "x")",
         .palette = "",
         .missing = 2});
    // Negative zero, 1e300 and tiny fractions make both writers format numbers identically.
    add({.id = 7,
         .path = "/c.png",
         .title = "Gamma",
         .file_name = "c.png",
         .width = 1,
         .height = 1,
         .bit_depth = 16,
         .channels = 1,
         .imported_at = 1000,
         .analysis_state = "error",
         .category = "",
         .category_source = "user",
         .tone = "mid",
         .blend = "normal",
         .blend_source = "user",
         .brightness = -0.0,
         .contrast = 1e300,
         .saturation = 2.5e-9,
         .mono = 1,
         .seamless = 1e16,
         .rating = 5});
    add({.id = 5,
         .path = "/d.png",
         .title = "Delta",
         .file_name = "d.png",
         .imported_at = 999,
         .analysis_state = "done"});
  }
  // With foreign keys off, tags get integer, real and blob values. Some rows use a text texture
  // id, and others name textures that do not exist. The tag built with char(31) contains the
  // separator that the list query's group_concat uses.
  lib.exec(R"SQL(
    INSERT INTO tags VALUES (1, 'wood', 'auto'), (1, 'dust', 'user'), (1, 'Zebra', 'user'), (1, '', 'user'),
      (1, 'a' || char(31) || 'b', 'user'), (2, 'only', 'auto'), (7, 'ü-tag', 'user');
    INSERT INTO collection_textures VALUES (10, 1, 1), (3, 1, 2), (2, 1, 3), (3, 7, 1);
    PRAGMA foreign_keys = OFF;
    INSERT INTO tags VALUES (2, 42, 'user'), (2, 1.5, 'user'), (2, X'41', 'user'), ('7', 'from text', 'user'),
      ('x', 'dangling', 'user'), (99, 'orphan', 'user');
    INSERT INTO collection_textures VALUES ('x', 2, 1), (2.5, 2, 1), (-4, 2, 1);
    PRAGMA foreign_keys = ON;
  )SQL");
}

TEST(TextureList, PassesGiveTheSameJsonAsThePerRowQuery) {
  Library lib;
  fill_fixture(lib);
  const std::string expected = lib.per_row_json();
  // Newest import first, the higher id first among equal times; the odd pieces are kept.
  ASSERT_EQ(expected.find(R"([{"id":7,)"), 0u) << expected;
  // The char(31) tag comes out split into "a" and "b". The empty tag and "Zebra" sort before the
  // lowercase tags.
  EXPECT_NE(expected.find(R"("tags":["","Zebra","a","b","dust","wood"],"collections":[2,3,10]})"), std::string::npos)
      << expected;
  // Texture 2's numeric tags come out as texts, and the blob tag "A" sorts after every text. Of
  // its collection rows, only -4 is listed, not 'x' or 2.5.
  EXPECT_NE(expected.find(R"("tags":["1.5","42","only","A"],"collections":[-4]})"), std::string::npos) << expected;
  // The tag stored under the text id '7' still belongs to texture 7.
  EXPECT_NE(expected.find(R"("tags":["from text","ü-tag"],"collections":[3]})"), std::string::npos) << expected;
  EXPECT_EQ(list_library_json(lib.db).text, expected);

  // The steps one by one, the way the command runs them: only the first needs the lock.
  std::optional<LibraryRows> rows;
  {
    auto conn = lib.db->lock();
    rows.emplace(read_library_rows(*conn));
  }
  // Works only on rows already read, which is why the lock is released before this step.
  join_library_pieces(*rows);
  EXPECT_EQ(library_rows_json(rows->textures).text, expected);
}

TEST(TextureList, ManyTexturesWrittenInRangesStayInOrder) {
  // Enough textures for the records to be written in several ranges at once, with notes long
  // enough for each range to be joined in several pieces.
  Library lib;
  lib.exec("INSERT INTO collections VALUES (1, 'One', 1), (2, 'Two', 1)");
  {
    auto conn = lib.db->lock();
    db::Transaction tx(*conn);
    testing::TextureInserter add(*conn);
    // imported_at = i / 7 gives runs of up to seven equal times, so the id tie-break applies
    // throughout. Notes of 1000 to 1499 bytes make roughly 12 MB of text.
    for (std::int64_t i = 1; i <= 10000; ++i) {
      const std::string n = std::to_string(i);
      add({.id = i,
           .path = "/t/" + n + ".png",
           .title = "Texture " + n,
           .file_name = n + ".png",
           .file_size = i,
           .imported_at = i / 7,
           .brightness = static_cast<double>(i) / 3.0,
           .notes = std::string(static_cast<size_t>(1000 + i % 500), static_cast<char>('a' + i % 26))});
    }
    tx.commit();
  }
  // Every texture gets an auto tag and every third a user tag. Ids divisible by 4 are even, so 1 +
  // id % 2 puts them all in collection 1, and every eighth is also in collection 2.
  lib.exec(R"SQL(
    INSERT INTO tags SELECT id, 'tag-' || (id % 13), 'auto' FROM textures;
    INSERT INTO tags SELECT id, 'user-' || (id % 5), 'user' FROM textures WHERE id % 3 = 0;
    INSERT INTO collection_textures SELECT 1 + id % 2, id, 1 FROM textures WHERE id % 4 = 0;
    INSERT INTO collection_textures SELECT 2, id, 1 FROM textures WHERE id % 8 = 0;
  )SQL");
  const std::string expected = lib.per_row_json();
  // The newest time is 10000 / 7 = 1428, shared by ids 9996 to 10000, and the highest id comes
  // first.
  ASSERT_EQ(expected.find(R"([{"id":10000,)"), 0u);
  const json::ArrayText listed = list_library_json(lib.db);
  EXPECT_EQ(listed.text, expected);
  // Every place between two records, and only those, across the ranges: the pieces between
  // them are the records, in order.
  ASSERT_EQ(listed.cuts.size(), 9999u);
  size_t from = 1;
  for (size_t i = 0; i <= listed.cuts.size(); ++i) {
    // After the last cut, the final piece ends just before the closing ']'.
    const size_t to = i < listed.cuts.size() ? listed.cuts[i] : listed.text.size() - 1;
    const std::string piece = listed.text.substr(from, to - from);
    // The pieces must hold ids 10000, 9999 and so on in turn. Each must start with its id key and
    // end with '}'.
    ASSERT_EQ(piece.find("{\"id\":" + std::to_string(10000 - i) + ","), 0u) << i;
    ASSERT_EQ(piece.back(), '}') << i;
    // Steps past the separator at the cut.
    from = to + 1;
  }
}

TEST(TextureList, EmptyLibraryIsAnEmptyArray) {
  Library lib;
  const json::ArrayText listed = list_library_json(lib.db);
  EXPECT_EQ(listed.text, "[]");
  // With no records there are no gaps between them, so cuts stays empty.
  EXPECT_TRUE(listed.cuts.empty());
}

TEST(TextureList, FailuresReadAsThePerRowQuerysOwn) {
  struct Case {
    const char* sql;
    const char* error;
  };
  // Each message names the index and column of the bad value, exactly as the per-row query reports
  // it. When a row has two bad values, the expected text names palette at index 23 rather than
  // title at index 2, so the staged listing must report the column the per-row query reports.
  const Case cases[] = {
      {"UPDATE textures SET title = X'00' WHERE id = 5", "Invalid column type Blob at index: 2, name: title"},
      {"UPDATE textures SET palette = X'01', title = X'00' WHERE id = 1",
       "Invalid column type Blob at index: 23, name: palette"},
      {"UPDATE textures SET rating = 'five' WHERE id = 2", "Invalid column type Text at index: 27, name: rating"},
      {"INSERT INTO tags VALUES (5, X'FF', 'user')",
       "Invalid UTF-8 text at index: 30, name: (SELECT group_concat(tag, char(31)) FROM tags g WHERE g.texture_id = "
       "t.id)"},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh library, so one case's bad write cannot affect the next.
    Library lib;
    fill_fixture(lib);
    lib.exec("PRAGMA foreign_keys = OFF");
    lib.exec(c.sql);
    // First confirms the reference fails with this exact text, then that the staged listing throws
    // the same text.
    ASSERT_EQ(lib.per_row_error(), c.error) << c.sql;
    try {
      list_library_json(lib.db);
      ADD_FAILURE() << "no error for " << c.sql;
    } catch (const db::DbError& e) {
      EXPECT_STREQ(e.what(), c.error) << c.sql;
    }
  }
}

}  // namespace
}  // namespace solvane

namespace solvane {
namespace {

TEST(ListAhead, HandedOutOnceAndOnlyWhileNothingWasWritten) {
  Library lib;
  fill_fixture(lib);
  const std::string current = list_library_json(lib.db).text;

  ListAhead ahead;
  // take before any read returns nothing; it does not read a listing of its own.
  EXPECT_FALSE(ahead.take(lib.db)) << "nothing was read ahead";
  ahead.read(lib.db);
  const auto first = ahead.take(lib.db);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text, current);
  // The handed-out listing keeps its cuts, not only its text.
  EXPECT_FALSE(first->cuts.empty());
  EXPECT_FALSE(ahead.take(lib.db)) << "handed out once";

  // Any row written after the reading makes it stale, also one the list does not show.
  for (const char* write : {"UPDATE textures SET title = 'Renamed' WHERE id = 5",
                            "INSERT INTO settings (key, value) VALUES ('gridSize', '200')"}) {
    ListAhead stale;
    stale.read(lib.db);
    // A write to settings, which the list never shows, also makes the earlier reading stale.
    lib.exec(write);
    EXPECT_FALSE(stale.take(lib.db)) << write;
  }
}

TEST(ListAhead, TakeWaitsForAReadingUnderWay) {
  Library lib;
  fill_fixture(lib);
  ListAhead ahead;
  // expect announces a reading to come, so take waits for the reader thread, about 50 ms, instead
  // of returning nothing.
  ahead.expect();
  // A jthread joins when it goes out of scope, so the reader finishes before lib is destroyed.
  std::jthread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ahead.read(lib.db);
  });
  const auto taken = ahead.take(lib.db);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->text, list_library_json(lib.db).text);
}

}  // namespace
}  // namespace solvane
