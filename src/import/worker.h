#pragma once
// The import worker: takes one request at a time from the queue and runs its per-file jobs and
// its analysis on the analysis pool.
#include "import/import_queue.h"
#include "import/import_shares.h"

namespace solvane {

// Handles one request (the steps of one loop turn).
void handle_import_request(ImportRequest request, const ImportShares& shares);
// Thread body: handles requests until the queue closes.
void run_import_worker(ImportReceiver rx, ImportShares shares);

}  // namespace solvane
