#include "db/wal_checkpointer.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace solvane::db {
namespace {

class Checkpointer {
 public:
  Checkpointer(Connection own, int pages, std::chrono::milliseconds idle)
      : own_(std::move(own)), pages_(pages), idle_(idle), thread_([this] { run(); }) {}
  ~Checkpointer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  // Called by SQLite after each commit of the writing connection, with the pages in the log.
  static int on_commit(void* self, sqlite3*, const char*, int pages_in_log) {
    auto* c = static_cast<Checkpointer*>(self);
    bool wake = false;
    {
      std::lock_guard lock(c->mutex_);
      ++c->commits_;
      if (pages_in_log >= c->pages_) c->due_ = true;
      // While a quiet period is being timed, a commit only moves it on: no wake-up per commit.
      wake = c->due_ || !c->timing_;
    }
    if (wake) c->wake_.notify_one();
    return SQLITE_OK;
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    std::uint64_t truncated_at = commits_;  // the commits already in a truncated log
    for (;;) {
      if (stop_) return;
      if (due_) {
        due_ = false;
        lock.unlock();
        // Copies what no reader still needs; what it leaves waits for the next commit's call.
        sqlite3_wal_checkpoint_v2(own_.raw(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
        continue;
      }
      if (commits_ == truncated_at) {
        timing_ = false;
        wake_.wait(lock);
        continue;
      }
      // Written to since the last truncation: wait for a period without commits.
      timing_ = true;
      const std::uint64_t before = commits_;
      wake_.wait_for(lock, idle_, [this] { return stop_ || due_; });
      if (stop_ || due_ || commits_ != before) continue;
      lock.unlock();
      // No busy handler on this connection: a user's statement holding the log is never waited
      // for; the truncation is tried again after another quiet period.
      const int rc = sqlite3_wal_checkpoint_v2(own_.raw(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
      lock.lock();
      if (rc == SQLITE_OK) truncated_at = before;
    }
  }

  Connection own_;
  const int pages_;
  const std::chrono::milliseconds idle_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::uint64_t commits_ = 0;
  bool due_ = false;
  bool timing_ = false;
  bool stop_ = false;
  std::thread thread_;  // last: starts once the rest is there
};

}  // namespace

void checkpoint_in_background(Connection& conn, int pages, std::chrono::milliseconds idle) {
  std::shared_ptr<Checkpointer> checkpointer;
  try {
    const char* file = sqlite3_db_filename(conn.raw(), "main");
    if (!file || !*file) return;  // in memory: no log to copy
    Connection own = Connection::open(file);
    // Reading the file makes the connection see the log; it would not checkpoint before.
    own.exec("PRAGMA journal_mode");
    checkpointer = std::make_shared<Checkpointer>(std::move(own), pages, idle);
  } catch (const std::exception&) {
    return;
  }
  // The hook replaces SQLite's own checkpoint at commit; it is set only once the thread runs.
  sqlite3_wal_hook(conn.raw(), &Checkpointer::on_commit, checkpointer.get());
  conn.keep(std::move(checkpointer));
}

bool truncate_log(Connection& conn) {
  // A checkpoint already running (the background one) makes SQLite answer "busy" at once,
  // without its busy handler: that one is waited for here, for as long as the handler would.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    const int rc = sqlite3_wal_checkpoint_v2(conn.raw(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (rc != SQLITE_BUSY || std::chrono::steady_clock::now() > limit) return rc == SQLITE_OK;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace solvane::db
