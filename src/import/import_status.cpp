/*
 * Keeps the shared ImportStatus that the worker, the import jobs and a polling notifier thread all
 * use under its lock. The worker resets and closes it with begin_request and end_request, jobs add
 * to its counters, and every 250 ms the notifier sends a JSON snapshot. A request that ends before
 * any tick sees it active is kept as an unseen final, so it is still announced once.
 */
#include "import/import_status.h"

#include "json/json_writer.h"
#include "platform/threads.h"

namespace solvane {

std::string import_status_to_json(const ImportStatus& s) {
  json::Writer w;
  w.begin_object();
  w.key("active").value(s.active);
  w.key("phase").value(s.phase);
  w.key("found").value(s.found);
  w.key("added").value(s.added);
  w.key("duplicates").value(s.duplicates);
  w.key("relinked").value(s.relinked);
  w.key("failed").value(s.failed);
  w.key("toAnalyze").value(s.to_analyze);
  w.key("analyzed").value(s.analyzed);
  w.key("failures").begin_array();
  for (const auto& f : s.failures) {
    w.begin_object();
    w.key("path").value(f.path);
    w.key("reason").value(f.reason);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return w.take();
}

ImportStatus snapshot(const ProgressHandle& progress) { return *progress->lock(); }

void record_failure(const ProgressHandle& progress, std::string path, std::string reason) {
  auto s = progress->lock();
  s->failed += 1;
  s->failures.push_back({std::move(path), std::move(reason)});
}

void begin_request(ImportStatus& status) {
  if (!status.active) {
    // A new request clears the counters but keeps finals not yet announced; a request that begins
    // while another is active adds to the same counters.
    std::vector<ImportStatus> unseen = std::move(status.unseen_finals);
    status = ImportStatus{};
    status.unseen_finals = std::move(unseen);
  }
  status.active = true;
}

void end_request(ImportStatus& status) {
  status.active = false;
  status.phase = "done";
  // A request that began and ended between two ticks would otherwise never be announced.
  if (!status.seen) {
    ImportStatus final = status;
    // The copy drops its own unseen list so that stored finals never nest.
    final.unseen_finals.clear();
    status.unseen_finals.push_back(std::move(final));
  }
}

bool notify_import_status(const EventEmitter& emit, const ProgressHandle& progress, bool was_active) {
  ImportStatus snap;
  std::vector<ImportStatus> finals;
  {
    auto s = progress->lock();
    finals = std::move(s->unseen_finals);
    s->unseen_finals.clear();
    // Marking seen here means the tick after the request ends announces it through was_active,
    // instead of it being stored as an unseen final.
    if (s->active) s->seen = true;
    snap = *s;
  }
  const auto send = [&](const ImportStatus& status) {
    // Exceptions from the emitter are swallowed, so one failed send neither skips the remaining
    // finals nor ends the notifier's loop.
    try {
      if (emit) emit("import-status", import_status_to_json(status));
    } catch (...) {
    }
  };
  for (const ImportStatus& final : finals) send(final);
  // After unseen requests the last of them is the current state, already sent.
  if (snap.active || (was_active && finals.empty())) send(snap);
  return snap.active;
}

void run_import_status_notifier(EventEmitter emit, ProgressHandle progress) {
  bool was_active = false;
  for (;;) {
    sleep_full(std::chrono::milliseconds(250));
    try {
      was_active = notify_import_status(emit, progress, was_active);
    } catch (...) {
    }
  }
}

}  // namespace solvane
