#pragma once
// The analysis job: decode, cached copies, measures, automatic blend and tags.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db_handle.h"
#include "import/import_shares.h"
#include "platform/thread_pool.h"

namespace solvane {

// Analyses every id once on the pool and returns when all are handled; each id is marked dirty.
// A finished analysis is counted in `analyzed`; a failed one, or one whose file is not found,
// in `failed`, with the file and the reason in `failures`.
void run_analysis_batch(ThreadPool& pool, const std::vector<std::int64_t>& ids, const ImportShares& shares);

// Analyses one texture and stores its results; a missing file is marked and is no failure.
// The error is the failure's message text, which run_analysis_batch stores on the row.
std::expected<void, std::string> analyze_texture(const DbHandle& db, const std::filesystem::path& cache_dir,
                                                 std::int64_t id);

// Whether a stored analysis error has a cause that passes (a full disk or quota, a failing or
// read-only device, exhausted memory or descriptors), so that the analysis is worth retrying.
bool is_passing_failure(std::string_view message);
// Puts the textures whose analysis failed for a passing cause back to 'pending' (start-up).
// Throws db::DbError.
void retry_passing_failures(db::Connection& conn);

}  // namespace solvane
