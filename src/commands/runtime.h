#pragma once
// The process-wide asynchronous runtime of the long commands: a task thread that takes each
// command's invocation as a task, and a pool for blocking work that grows with demand and
// lets idle threads go. Started on first use; never joined (nothing is waited for at exit).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/invocation.h"

namespace solvane {

class Runtime {
 public:
  struct Limits {
    size_t task_threads = 2;
    size_t max_blocking_threads = 64;
    std::chrono::milliseconds keep_alive{10000};  // idle blocking threads end after this
  };

  // The process-wide runtime, started on first use.
  static Runtime& global();

  explicit Runtime(Limits limits);
  // Lets the queued work finish, then ends every thread. (The global runtime is never destroyed.)
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Queues a task; tasks are short (they read arguments and hand their work on). A task that
  // throws is contained.
  void spawn(std::function<void()> task);
  // Runs `job` on the blocking pool, starting a thread when none is idle (up to the limit; then
  // the job waits for a free thread). A job that throws is contained.
  void spawn_blocking(std::function<void()> job);

  // Threads of the blocking pool alive now (started and not yet ended).
  size_t blocking_threads() const;

 private:
  struct Queue {
    std::deque<std::function<void()>> jobs;
    size_t threads = 0;
    size_t idle = 0;
  };
  void task_loop();
  void blocking_loop();

  Limits limits_;
  mutable std::mutex mutex_;
  std::condition_variable task_ready_;
  std::condition_variable blocking_ready_;
  std::condition_variable thread_ended_;
  bool stopping_ = false;
  Queue tasks_;
  Queue blocking_;
};

// The message that answers an invocation whose blocking work failed with an exception.
std::string background_failure_text(const std::exception_ptr& error);

// Runs `work` on the global runtime's blocking pool and answers `responder` with its reply;
// when `work` throws, the answer is background_failure_text of what it threw. Exactly one answer.
void answer_from_blocking_pool(std::shared_ptr<Responder> responder, std::function<Reply()> work,
                               Runtime& runtime = Runtime::global());

}  // namespace solvane
