#pragma once
// A data-parallel pool of named worker threads. for_each runs one job per index on the pool
// and returns when every job has ended; a job that throws is contained and ends only itself.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace solvane {

class ThreadPool {
 public:
  // Starts `threads` threads (at least 1) named by `name(index)`. Throws std::system_error
  // when a thread cannot be started.
  ThreadPool(size_t threads, const std::function<std::string(size_t)>& name);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  size_t size() const { return threads_.size(); }

  // Runs job(i) for every i in [0, count), in parallel and in no fixed order, each exactly
  // once; blocks until all have ended. Calls from several threads are served one at a time.
  void for_each(size_t count, const std::function<void(size_t)>& job);

 private:
  void work();

  std::vector<std::thread> threads_;
  std::mutex callers_;  // one batch at a time
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  const std::function<void(size_t)>* job_ = nullptr;
  size_t count_ = 0;
  size_t next_ = 0;
  size_t done_ = 0;
  size_t generation_ = 0;
  bool stopping_ = false;
};

}  // namespace solvane
