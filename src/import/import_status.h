#pragma once
// The shared progress record of the import queue and its notifier.
#include <cstdint>
#include <string>
#include <vector>

#include "db/dirty_ids.h"
#include "platform/locked.h"

namespace solvane {

struct ImportFailure {
  std::string path;
  std::string reason;
};

struct ImportStatus {
  bool active = false;
  std::string phase;
  std::uint64_t found = 0;
  std::uint64_t added = 0;
  std::uint64_t duplicates = 0;
  std::uint64_t relinked = 0;
  std::uint64_t failed = 0;
  std::uint64_t to_analyze = 0;
  std::uint64_t analyzed = 0;
  std::vector<ImportFailure> failures;
};

using ProgressHandle = Shared<ImportStatus>;

std::string import_status_to_json(const ImportStatus& status);
// A consistent copy, taken under the lock.
ImportStatus snapshot(const ProgressHandle& progress);
// Records one failed file: failed + 1 and its entry in failures.
void record_failure(const ProgressHandle& progress, std::string path, std::string reason);

// One tick of the notifier; returns the new was-active value.
bool notify_import_status(const EventEmitter& emit, const ProgressHandle& progress, bool was_active);
// Thread body: every 250 ms one tick. Never returns.
[[noreturn]] void run_import_status_notifier(EventEmitter emit, ProgressHandle progress);

}  // namespace solvane
