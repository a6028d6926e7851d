#include "import/worker.h"

#include "imaging/analysis.h"

namespace solvane {

void handle_import_request(ImportRequest request, const WorkerShares& shares) {
  {
    auto s = shares.progress->lock();
    if (!s->active) *s = ImportStatus{};
    s->active = true;
  }
  std::vector<std::int64_t> ids;
  if (auto* analyze = std::get_if<Analyze>(&request)) {
    ids = std::move(analyze->ids);
  } else {
    shares.progress->lock()->phase = "adding";
  }
  {
    auto s = shares.progress->lock();
    s->phase = "analyzing";
    s->to_analyze += ids.size();
  }
  run_analysis_batch(*shares.analysis_pool, ids,
                     AnalysisContext{shares.db, shares.cache_dir, shares.dirty_ids, shares.progress});
  {
    auto s = shares.progress->lock();
    s->active = false;
    s->phase = "done";
  }
}

void run_import_worker(ImportReceiver rx, WorkerShares shares) {
  while (auto request = rx.recv()) {
    try {
      handle_import_request(std::move(*request), shares);
    } catch (...) {
      auto s = shares.progress->lock();
      s->active = false;
      s->phase = "done";
    }
  }
}

}  // namespace solvane
