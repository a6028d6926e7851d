#include "db/wal_checkpointer.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace solvane::db {
namespace {

class Checkpointer {
 public:
  Checkpointer(Connection own, int pages) : own_(std::move(own)), pages_(pages), thread_([this] { run(); }) {}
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
    if (pages_in_log >= c->pages_) {
      {
        std::lock_guard lock(c->mutex_);
        c->due_ = true;
      }
      c->wake_.notify_one();
    }
    return SQLITE_OK;
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return due_ || stop_; });
      if (stop_) return;
      due_ = false;
      lock.unlock();
      // Copies what no reader still needs; what it leaves waits for the next commit's call.
      sqlite3_wal_checkpoint_v2(own_.raw(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      lock.lock();
    }
  }

  Connection own_;
  const int pages_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool due_ = false;
  bool stop_ = false;
  std::thread thread_;  // last: starts once the rest is there
};

}  // namespace

void checkpoint_in_background(Connection& conn, int pages) {
  std::shared_ptr<Checkpointer> checkpointer;
  try {
    const char* file = sqlite3_db_filename(conn.raw(), "main");
    if (!file || !*file) return;  // in memory: no log to copy
    Connection own = Connection::open(file);
    // Reading the file makes the connection see the log; it would not checkpoint before.
    own.exec("PRAGMA journal_mode");
    checkpointer = std::make_shared<Checkpointer>(std::move(own), pages);
  } catch (const std::exception&) {
    return;
  }
  // The hook replaces SQLite's own checkpoint at commit; it is set only once the thread runs.
  sqlite3_wal_hook(conn.raw(), &Checkpointer::on_commit, checkpointer.get());
  conn.keep(std::move(checkpointer));
}

}  // namespace solvane::db
