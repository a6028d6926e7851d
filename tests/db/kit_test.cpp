/*
 * Checks how kits load from a fresh library: the order of kits and of each kit's textures, their
 * JSON form, lookup by id, and a DbError when a stored name is not text.
 */
#include "db/kit.h"

#include <gtest/gtest.h>

#include "db/library.h"
#include "support/test_support.h"
#include "support/texture_rows.h"

namespace solvane {
namespace {

TEST(Kits, MembersInPositionOrderAndNewestFirst) {
  testing::TempDir dir;
  db::Connection conn = db::open_library(dir.path());
  for (const std::int64_t id : {1, 2, 3}) testing::insert_texture(conn, {.id = id});
  // The member rows go in out of order (textures 3, 1, 2), so the expected [1,2,3] comes from how
  // load_kits sorts them.
  conn.exec(R"SQL(
    INSERT INTO kits (id, name, created_at, updated_at) VALUES (10, 'Old', 5, 50), (11, 'New "one"', 6, 60);
    INSERT INTO kit_textures VALUES (10, 3, 2), (10, 1, 0), (10, 2, 1);
  )SQL");
  const auto kits = load_kits(conn);
  ASSERT_EQ(kits.size(), 2u);
  // Kit 11, created at 6, comes before kit 10, created at 5.
  EXPECT_EQ(kits[0].id, 11);
  EXPECT_TRUE(kits[0].texture_ids.empty());
  EXPECT_EQ(kits[1].texture_ids, (std::vector<std::int64_t>{1, 2, 3}));
  // Columns left out of the insert come back as an empty description and the "{n} {title}"
  // template, and the name's inner quotes are escaped.
  EXPECT_EQ(kits_to_json(kits),
            R"([{"id":11,"name":"New \"one\"","description":"","filenameTemplate":"{n} {title}","createdAt":6,)"
            R"("updatedAt":60,"textureIds":[]},{"id":10,"name":"Old","description":"","filenameTemplate":)"
            R"("{n} {title}","createdAt":5,"updatedAt":50,"textureIds":[1,2,3]}])");
  EXPECT_EQ(find_kit(conn, 10)->name, "Old");
  EXPECT_FALSE(find_kit(conn, 99).has_value());
  EXPECT_EQ(kits_to_json({}), "[]");

  conn.exec("UPDATE kits SET name = X'00' WHERE id = 10");  // a blob where a text is required
  EXPECT_THROW(load_kits(conn), db::DbError);
}

}  // namespace
}  // namespace solvane
