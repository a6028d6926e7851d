#include "db/missing_scan.h"

#include <string>
#include <vector>

#include "platform/files.h"

namespace solvane {

void scan_missing_files(const DbHandle& db, const DirtyHandle& dirty) {
  struct Row {
    std::int64_t id;
    std::string path;
    std::int64_t missing;
  };
  std::vector<Row> rows;
  {
    auto conn = db->lock();
    try {
      db::Statement stmt = conn->prepare("SELECT id, path, missing FROM textures");
      try {
        while (stmt.step()) {
          try {
            rows.push_back({stmt.get_i64(0), stmt.get_text(1), stmt.get_i64(2)});
          } catch (const db::DbError&) {
            // a row that does not read as (integer, text, integer) is skipped
          }
        }
      } catch (const db::DbError&) {
        // a failing query ends the reading; the rows read so far are kept
      }
    } catch (const db::DbError&) {
      return;
    }
  }
  for (const Row& row : rows) {
    // A path holding NUL cannot name a file: missing.
    const bool present = row.path.find('\0') == std::string::npos && path_exists(row.path);
    const std::int64_t now = present ? 0 : 1;
    if (now == row.missing) continue;
    {
      auto conn = db->lock();
      try {
        db::Statement update = conn->prepare("UPDATE textures SET missing = ?2 WHERE id = ?1");
        update.bind(1, row.id).bind(2, now).run();
      } catch (const db::DbError&) {
      }
    }
    mark_dirty(dirty, row.id);
  }
}

void run_missing_scan(DbHandle db, DirtyHandle dirty) {
  try {
    scan_missing_files(db, dirty);
  } catch (...) {
  }
}

}  // namespace solvane
