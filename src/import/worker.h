#pragma once
// The import worker: takes one request at a time from the queue and runs its per-file jobs and
// its analysis on the analysis pool.
#include <filesystem>
#include <memory>

#include "db/db_handle.h"
#include "db/dirty_ids.h"
#include "import/import_queue.h"
#include "import/import_status.h"
#include "platform/thread_pool.h"

namespace solvane {

struct WorkerShares {
  std::filesystem::path cache_dir;
  ProgressHandle progress;
  std::shared_ptr<ThreadPool> analysis_pool;
  DbHandle db;
  DirtyHandle dirty_ids;
};

// Handles one request (the steps of one loop turn).
void handle_import_request(ImportRequest request, const WorkerShares& shares);
// Thread body: handles requests until the queue closes.
void run_import_worker(ImportReceiver rx, WorkerShares shares);

}  // namespace solvane
