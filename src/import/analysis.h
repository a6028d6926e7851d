#pragma once
// The analysis job: decode, cached copies, measures, automatic blend and tags.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/db_handle.h"
#include "import/import_shares.h"
#include "platform/thread_pool.h"

namespace solvane {

// Analyses every id once on the pool and returns when all are handled. A failure is stored on
// the texture's row ('error' and its message). Every id, whatever became of it, is marked dirty
// and counted in `analyzed`.
void run_analysis_batch(ThreadPool& pool, const std::vector<std::int64_t>& ids, const ImportShares& shares);

// Analyses one texture and stores its results; a missing file is marked and is no failure.
// The error is the failure's message text, which run_analysis_batch stores on the row.
std::expected<void, std::string> analyze_texture(const DbHandle& db, const std::filesystem::path& cache_dir,
                                                 std::int64_t id);

// At a normal quit, with the database lock held: forgets every counted analysis attempt and
// counts none afterwards in this process, so the analyses the quit cuts short are simply taken
// up again at the next start.
void stop_counting_analysis_attempts(db::Connection& conn);

}  // namespace solvane
