/*
 * Implements the runtime with one mutex that guards two queues. The first is a fixed set of
 * detached task threads started by the constructor. The second is a blocking pool: spawn_blocking
 * starts its threads on demand, and each ends after keep_alive with nothing to do. Each loop takes
 * the front job under the lock and runs it unlocked inside run_contained. On exit it counts itself
 * out and signals thread_ended_, which lets the destructor wait for every thread.
 */
#include "commands/runtime.h"

#include <pthread.h>

#include <system_error>
#include <thread>

#include "platform/threads.h"

namespace solvane {
namespace {

void name_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

// Swallows every exception, so a failing job does not end its worker thread.
void run_contained(const std::function<void()>& f) {
  try {
    f();
  } catch (...) {
  }
}

}  // namespace

Runtime& Runtime::global() {
  // Deliberately leaked: its threads are detached and may still run at process exit.
  static Runtime* runtime = new Runtime(Limits{});
  return *runtime;
}

Runtime::Runtime(Limits limits) : limits_(limits) {
  // A zero limit is raised to one, so there is a thread to take queued work.
  if (limits_.task_threads == 0) limits_.task_threads = 1;
  if (limits_.max_blocking_threads == 0) limits_.max_blocking_threads = 1;
  std::lock_guard lock(mutex_);
  for (size_t i = 0; i < limits_.task_threads; ++i) {
    try {
      std::thread([this] { task_loop(); }).detach();
    } catch (const std::system_error& e) {
      fatal(std::string("failed to start the runtime: ") + e.what());
    }
    ++tasks_.threads;
  }
}

Runtime::~Runtime() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  task_ready_.notify_all();
  blocking_ready_.notify_all();
  // A thread leaves only when its queue is empty, so this wait also waits for every queued job to
  // run.
  thread_ended_.wait(lock, [&] { return tasks_.threads == 0 && blocking_.threads == 0; });
}

void Runtime::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.jobs.push_back(std::move(task));
  }
  task_ready_.notify_one();
}

void Runtime::spawn_blocking(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  blocking_.jobs.push_back(std::move(job));
  // Every queued job beyond the idle threads needs a thread of its own, within the limit.
  if (blocking_.idle >= blocking_.jobs.size() || blocking_.threads >= limits_.max_blocking_threads) {
    lock.unlock();
    blocking_ready_.notify_one();
    return;
  }
  // The new thread is counted before it starts, under the lock, so concurrent callers see it.
  ++blocking_.threads;
  try {
    std::thread([this] { blocking_loop(); }).detach();
  } catch (const std::system_error&) {
    // No new thread: the job waits for one of the threads already running, if any.
    --blocking_.threads;
    // With no pool thread at all, the job just pushed would never run, so it runs here on the
    // caller's thread.
    if (blocking_.threads == 0) {
      auto orphan = std::move(blocking_.jobs.back());
      blocking_.jobs.pop_back();
      lock.unlock();
      run_contained(orphan);
    }
  }
}

size_t Runtime::blocking_threads() const {
  std::lock_guard lock(mutex_);
  return blocking_.threads;
}

void Runtime::task_loop() {
  name_thread("solvane-task");
  std::unique_lock lock(mutex_);
  for (;;) {
    task_ready_.wait(lock, [&] { return !tasks_.jobs.empty() || stopping_; });
    if (tasks_.jobs.empty()) {
      --tasks_.threads;
      thread_ended_.notify_all();
      return;
    }
    auto task = std::move(tasks_.jobs.front());
    tasks_.jobs.pop_front();
    lock.unlock();
    run_contained(task);
    task = nullptr;  // captured state is released outside the lock
    lock.lock();
  }
}

void Runtime::blocking_loop() {
  name_thread("solvane-blocking");
  std::unique_lock lock(mutex_);
  for (;;) {
    ++blocking_.idle;
    // Returns when there is work, when stopping, or after keep_alive has passed.
    blocking_ready_.wait_for(lock, limits_.keep_alive, [&] { return !blocking_.jobs.empty() || stopping_; });
    --blocking_.idle;
    // Jobs still queued at stopping are run; only an empty queue ends the thread, whether after a
    // timeout or at stopping.
    if (blocking_.jobs.empty()) {
      --blocking_.threads;
      thread_ended_.notify_all();
      return;
    }
    auto job = std::move(blocking_.jobs.front());
    blocking_.jobs.pop_front();
    lock.unlock();
    run_contained(job);
    // The job's captured state is released outside the lock, as in task_loop.
    job = nullptr;
    lock.lock();
  }
}

std::string background_failure_text(const std::exception_ptr& error) {
  try {
    // A null pointer gives the plain "background task failed".
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return std::string("background task failed: ") + e.what();
  } catch (...) {
  }
  return "background task failed";
}

void answer_from_blocking_pool(std::shared_ptr<Responder> responder, std::function<Reply()> work, Runtime& runtime) {
  runtime.spawn_blocking([responder, work = std::move(work)] {
    Reply reply;
    try {
      reply = work();
    } catch (...) {
      reply = Reply::error(background_failure_text(std::current_exception()));
    }
    responder->reply(std::move(reply));
  });
}

}  // namespace solvane
