// The missing-file scan against writers that run while it looks at the disk.
#include "db/missing_scan.h"

#include <gtest/gtest.h>

#include "db/library.h"
#include "support/test_support.h"
#include "support/texture_rows.h"

namespace solvane {
namespace {

// A texture relinked between the scan's reading and its update keeps its new path and flag:
// the verdict on the old path is not written over it.
TEST(MissingScan, RelinkMadeDuringTheScanIsKept) {
  testing::TempDir dir;
  DbHandle db = make_shared_locked<db::Connection>(db::open_library(dir.path()));
  DirtyHandle dirty = make_shared_locked<DirtyIds>();
  const std::string gone = (dir / "old/dust.png").string(), found = (dir / "new/dust.png").string();
  testing::write_file(found, "dust");
  testing::insert_texture(*db->lock(), {.path = gone, .title = "Dust", .file_name = "dust.png", .file_size = 4});

  const std::vector<ScanRow> rows = read_scan_rows(db);
  ASSERT_EQ(rows.size(), 1u);
  db->lock()->prepare("UPDATE textures SET path = ?1, missing = 0").bind(1, found).run();
  update_missing_flags(db, dirty, rows);

  auto conn = db->lock();
  auto row = conn->prepare("SELECT path, missing FROM textures");
  ASSERT_TRUE(row.step());
  EXPECT_EQ(row.get_text(0), found);
  EXPECT_EQ(row.get_i64(1), 0);
}

}  // namespace
}  // namespace solvane
