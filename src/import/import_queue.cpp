/*
 * Wraps paths or texture ids in the request variant and sends it on the worker's channel.
 */
#include "import/import_queue.h"

namespace solvane {

void enqueue_import(const ImportSender& tx, std::vector<std::filesystem::path> paths) {
  tx.send(Import{std::move(paths)});
}

void enqueue_analysis(const ImportSender& tx, std::vector<std::int64_t> ids) {
  if (ids.empty()) return;
  tx.send(Analyze{std::move(ids)});
}

}  // namespace solvane
