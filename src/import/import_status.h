#pragma once
// The shared progress record of the import queue and its notifier.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/event_emitter.h"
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

  // Kept for the notifier, outside the JSON form: whether a tick has seen the current request
  // active, and the final states of requests that ended before any tick saw them (oldest
  // first), which the next tick announces.
  bool seen = false;
  std::vector<ImportStatus> unseen_finals;
};

using ProgressHandle = Shared<ImportStatus>;

std::string import_status_to_json(const ImportStatus& status);
// A consistent copy, taken under the lock.
ImportStatus snapshot(const ProgressHandle& progress);
// Records one failed file: failed + 1 and its entry in failures.
void record_failure(const ProgressHandle& progress, std::string path, std::string reason);

// The worker's updates at the start of a request (reset unless active, then active) and at its
// end (inactive, phase "done", and kept for the notifier when no tick has seen it).
void begin_request(ImportStatus& status);
void end_request(ImportStatus& status);

// One tick of the notifier: announces the requests that ended unseen, then the status while
// it is active and once more after; returns the new was-active value.
bool notify_import_status(const EventEmitter& emit, const ProgressHandle& progress, bool was_active);
// Thread body: every 250 ms one tick. Never returns.
[[noreturn]] void run_import_status_notifier(EventEmitter emit, ProgressHandle progress);

}  // namespace solvane
