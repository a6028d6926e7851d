/*
 * Runs batches of indexed jobs on fixed worker threads. for_each publishes a batch under the
 * mutex, workers claim indexes one at a time, and a generation counter tells workers that a new
 * batch exists.
 */
#include "platform/thread_pool.h"

#include <pthread.h>

namespace solvane {

ThreadPool::ThreadPool(size_t threads, const std::function<std::string(size_t)>& name) {
  if (threads == 0) threads = 1;
  threads_.reserve(threads);
  try {
    for (size_t i = 0; i < threads; ++i) {
      std::string n = name ? name(i) : std::string();
      threads_.emplace_back([this, n] {
        // Linux thread names hold 15 characters plus the NUL, hence the cut.
        if (!n.empty()) pthread_setname_np(pthread_self(), n.substr(0, 15).c_str());
        work();
      });
    }
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    // Threads that already started must be stopped and joined before rethrowing, since destroying
    // a joinable std::thread terminates the process.
    for (auto& t : threads_) t.join();
    throw;
  }
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
}

void ThreadPool::for_each(size_t count, const std::function<void(size_t)>& job) {
  if (count == 0) return;
  std::lock_guard caller(callers_);
  std::unique_lock lock(mutex_);
  job_ = &job;
  count_ = count;
  next_ = 0;
  done_ = 0;
  ++generation_;
  wake_.notify_all();
  finished_.wait(lock, [&] { return done_ == count_; });
  job_ = nullptr;
}

void ThreadPool::work() {
  size_t seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || (generation_ != seen && job_ && next_ < count_); });
    if (stopping_) return;
    while (job_ && next_ < count_) {
      // Claiming next_++ under the lock gives each index to exactly one worker; the lock is
      // dropped while the job runs.
      const size_t index = next_++;
      const auto* job = job_;
      lock.unlock();
      try {
        (*job)(index);
      } catch (...) {
        // Contained: the job's own code records its failure; the pool goes on.
      }
      lock.lock();
      if (++done_ == count_) finished_.notify_all();
    }
    // Remembering the generation keeps this worker asleep until for_each starts another batch.
    seen = generation_;
  }
}

}  // namespace solvane
