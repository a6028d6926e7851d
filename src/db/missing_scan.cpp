#include "db/missing_scan.h"

#include "platform/files.h"

namespace solvane {

std::vector<ScanRow> read_scan_rows(const DbHandle& db) {
  std::vector<ScanRow> rows;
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
  }
  return rows;
}

void update_missing_flags(const DbHandle& db, const DirtyHandle& dirty, const std::vector<ScanRow>& rows) {
  for (const ScanRow& row : rows) {
    // A path holding NUL cannot name a file: missing.
    const bool present = row.path.find('\0') == std::string::npos && path_exists(row.path);
    const std::int64_t now = present ? 0 : 1;
    if (now == row.missing) continue;
    {
      auto conn = db->lock();
      try {
        // Only while the row still names the path that was looked at: a relink made meanwhile
        // (by an import or a command) is not overwritten with the old path's verdict.
        db::Statement update = conn->prepare("UPDATE textures SET missing = ?2 WHERE id = ?1 AND path = ?3");
        update.bind(1, row.id).bind(2, now).bind(3, row.path).run();
      } catch (const db::DbError&) {
      }
    }
    mark_dirty(dirty, row.id);
  }
}

void scan_missing_files(const DbHandle& db, const DirtyHandle& dirty) {
  update_missing_flags(db, dirty, read_scan_rows(db));
}

void run_missing_scan(DbHandle db, DirtyHandle dirty) {
  try {
    scan_missing_files(db, dirty);
  } catch (...) {
  }
}

}  // namespace solvane
