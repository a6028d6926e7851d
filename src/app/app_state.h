#pragma once
// The state that set-up registers with the shell and that commands and background threads share.
#include <filesystem>
#include <memory>

#include "db/db_handle.h"
#include "db/dirty_ids.h"
#include "db/list_ahead.h"
#include "import/import_queue.h"
#include "import/import_status.h"

namespace solvane {

struct AppState {
  std::filesystem::path data_dir;   // the per-user application data directory
  std::filesystem::path cache_dir;  // data_dir/cache
  DbHandle db;                      // the one library connection behind its mutex
  ImportSender import_tx;           // the import queue's sending end
  ProgressHandle progress;          // the import status behind its mutex
  DirtyHandle dirty_ids;            // changed texture ids behind their mutex
  // The library list read at start-up for the page's first request (none in tests that make
  // the state themselves).
  std::shared_ptr<ListAhead> list_ahead;
};

}  // namespace solvane
