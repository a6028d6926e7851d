#pragma once
// The GTK application that run() builds from the context and the program's hooks, and runs.
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "app/invocation.h"
#include "app/shell.h"
#include "shell/context.h"

namespace solvane::shell {

// What the program gives the shell. Each is called on the main thread with the core's view of
// the shell.
struct Hooks {
  // Runs once, when the event loop is ready and the window exists; a failure ends the process.
  std::function<std::expected<void, std::string>(Shell&)> setup;
  // Takes a command from the page and returns whether it took it; the shell answers
  // "Command {} not found" otherwise.
  std::function<bool(Shell&, Invocation&)> command;
  // Files opened with the application later (a second launch with paths, the desktop's Open), as
  // URLs in the order given. The first launch's own arguments are set-up's to read.
  std::function<void(Shell&, const std::vector<std::string>& urls)> opened;
  // Runs once when the event loop has ended, before the process exits.
  std::function<void(Shell&)> exit;
};

// Builds the application from the context (one instance per user, one window) and runs its
// event loop on the calling (main) thread until it quits. `args` are the process arguments,
// the program name first. Returns the loop's exit code, or why the application could not be
// built (no display, an invalid identifier).
std::expected<int, std::string> run_application(std::vector<std::string> args, Context ctx, Hooks hooks);

}  // namespace solvane::shell
