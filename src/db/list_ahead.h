#pragma once
// The library list read ahead at start-up, while the window and its page are still loading,
// for the page's first list_textures. It is handed out once, and only when nothing has been
// written through the connection since it was read; otherwise the list is read anew.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "db/sqlite.h"
#include "json/json_writer.h"
#include "platform/locked.h"

namespace solvane {

class ListAhead {
 public:
  // Reads the list on the calling thread. A failure leaves nothing to hand out.
  void read(const Shared<db::Connection>& db);
  // The list read ahead, if it was asked to be read, was not taken before and is still what
  // the library holds; waits while it is being read.
  std::optional<json::ArrayText> take(const Shared<db::Connection>& db);
  // Takes read() as started, so that take() waits for it.
  void expect();
  // Waits until the page has asked for its first list (take() was called) or `limit` passed;
  // work that should not compete with the library's first showing waits here.
  void wait_taken(std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool expected_ = false, ready_ = false, taken_ = false;
  std::optional<json::ArrayText> list_;
  std::int64_t changes_ = -1;
};

}  // namespace solvane
