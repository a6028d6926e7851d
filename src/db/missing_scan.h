#pragma once
// Keeps every texture's `missing` flag in step with the disk.
#include <cstdint>
#include <string>
#include <vector>

#include "db/db_handle.h"
#include "db/dirty_ids.h"

namespace solvane {

// One texture as the scan reads it.
struct ScanRow {
  std::int64_t id;
  std::string path;
  std::int64_t missing;
};

// Reads every (id, path, missing) under the lock, checks the files without it, and updates and
// marks each row whose flag changed. Reports nothing.
void scan_missing_files(const DbHandle& db, const DirtyHandle& dirty);
// The scan's two halves: reading the rows, then checking their files and updating the flags
// that changed, each update only while the row still holds the path that was checked.
std::vector<ScanRow> read_scan_rows(const DbHandle& db);
void update_missing_flags(const DbHandle& db, const DirtyHandle& dirty, const std::vector<ScanRow>& rows);
// Thread body of the start-up scan: one pass, then ends.
void run_missing_scan(DbHandle db, DirtyHandle dirty);

}  // namespace solvane
