#pragma once
// The handles the import pipeline's threads share: the worker, the per-file jobs and the
// analysis jobs all work on the same library, changed ids, status and pool.
#include <filesystem>
#include <memory>

#include "db/db_handle.h"
#include "db/dirty_ids.h"
#include "import/import_status.h"
#include "platform/thread_pool.h"

namespace solvane {

struct ImportShares {
  DbHandle db;
  std::filesystem::path cache_dir;
  DirtyHandle dirty_ids;
  ProgressHandle progress;
  std::shared_ptr<ThreadPool> analysis_pool;
};

}  // namespace solvane
