#pragma once
// Ending the process on broken expectations, detached background threads, and sleeping.
#include <chrono>
#include <functional>
#include <string>

namespace solvane {

// Writes `message` to standard error and ends the process with exit code 101.
[[noreturn]] void fatal(const std::string& message);

// Starts a detached thread running `body`; anything the body throws is contained. When the
// thread cannot be started the process ends with "failed to spawn thread".
void spawn_detached(std::function<void()> body);

// Sleeps for `d`; a sleep cut short continues for the time that remains.
void sleep_full(std::chrono::milliseconds d);

}  // namespace solvane
