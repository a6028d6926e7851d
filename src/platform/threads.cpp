/*
 * Ends the process on fatal errors, starts detached threads that swallow exceptions, and sleeps.
 */
#include "platform/threads.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace solvane {

void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  // std::_Exit skips stdio flushing and exit handlers, so the message is flushed first.
  std::fflush(stderr);
  std::_Exit(101);
}

void spawn_detached(std::function<void()> body) {
  try {
    std::thread([body = std::move(body)] {
      try {
        body();
      } catch (...) {
      }
    }).detach();
  } catch (const std::system_error& e) {
    // The std::thread constructor throws system_error when the thread cannot be created.
    fatal(std::string("failed to spawn thread: ") + e.what());
  }
}

void sleep_full(std::chrono::milliseconds d) {
  // std::this_thread::sleep_for resumes after interruptions until the whole time has passed.
  std::this_thread::sleep_for(d);
}

}  // namespace solvane
