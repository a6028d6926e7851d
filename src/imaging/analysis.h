#pragma once
// The analysis job: decode, cached copies, measures, automatic blend and tags.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/db_handle.h"
#include "db/dirty_ids.h"
#include "import/import_status.h"
#include "platform/thread_pool.h"

namespace solvane {

struct AnalysisContext {
  DbHandle db;
  std::filesystem::path cache_dir;
  DirtyHandle dirty_ids;
  ProgressHandle progress;
};

// Analyses every id once on the pool and returns when all are handled; each id is marked
// dirty and counted in `analyzed`, whatever its outcome.
void run_analysis_batch(ThreadPool& pool, const std::vector<std::int64_t>& ids, const AnalysisContext& ctx);

// Analyses one texture and stores its results; a missing file is marked and is no failure.
// The error is the failure's message text, which run_analysis_batch stores on the row.
std::expected<void, std::string> analyze_texture(const DbHandle& db, const std::filesystem::path& cache_dir,
                                                 std::int64_t id);

}  // namespace solvane
