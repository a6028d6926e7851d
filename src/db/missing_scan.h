#pragma once
// Keeps every texture's `missing` flag in step with the disk.
#include "db/dirty_ids.h"

namespace solvane {

// Reads every (id, path, missing) under the lock, checks the files without it, and updates and
// marks each row whose flag changed. Reports nothing.
void scan_missing_files(const DbHandle& db, const DirtyHandle& dirty);
// Thread body of the start-up scan: one pass, then ends.
void run_missing_scan(DbHandle db, DirtyHandle dirty);

}  // namespace solvane
