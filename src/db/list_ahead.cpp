/*
 * Hands a list read at start-up to its one taker through a mutex and a condition variable. read
 * stores the result together with the connection's change count, take waits for that result, and
 * wait_taken waits for take.
 */
#include "db/list_ahead.h"

#include <exception>
#include <utility>

#include "db/texture_list.h"

namespace solvane {

void ListAhead::expect() {
  std::lock_guard lock(mutex_);
  expected_ = true;
}

void ListAhead::read(const Shared<db::Connection>& db) {
  expect();
  std::optional<json::ArrayText> list;
  std::int64_t changes = -1;
  try {
    list = list_library_json(db, &changes);
  } catch (const std::exception&) {
  }
  std::lock_guard lock(mutex_);
  list_ = std::move(list);
  changes_ = changes;
  ready_ = true;
  done_.notify_all();
}

void ListAhead::wait_taken(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  done_.wait_for(lock, limit, [&] { return taken_; });
}

std::optional<json::ArrayText> ListAhead::take(const Shared<db::Connection>& db) {
  std::optional<json::ArrayText> list;
  std::int64_t changes = -1;
  {
    std::unique_lock lock(mutex_);
    if (!expected_ || taken_) return std::nullopt;
    taken_ = true;
    // Wakes wait_taken before this thread may block on the read.
    done_.notify_all();
    done_.wait(lock, [&] { return ready_; });
    list = std::exchange(list_, std::nullopt);
    changes = changes_;
  }
  // Any write on the connection since the read changes total_changes, so a stale list is dropped.
  // A failed read left no list and -1.
  if (!list || db->lock()->total_changes() != changes) return std::nullopt;
  return list;
}

}  // namespace solvane
