/*
 * Runs the ids across the pool, marking each one dirty and counting it under the progress lock.
 */
#include "imaging/analysis.h"

namespace solvane {

void run_analysis_batch(ThreadPool& pool, const std::vector<std::int64_t>& ids, const AnalysisContext& ctx) {
  pool.for_each(ids.size(), [&](size_t i) {
    mark_dirty(ctx.dirty_ids, ids[i]);
    ctx.progress->lock()->analyzed += 1;
  });
}

}  // namespace solvane
