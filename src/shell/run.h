#pragma once
// The process entry's one call: builds the shell, runs its event loop and ends the process.
#include "shell/builder.h"

namespace solvane::shell {

// Never returns: exits with the event loop's exit code (101 when the configuration or the
// application cannot be built).
[[noreturn]] void run(int argc, char** argv);

// The run-event callback: files opened with the application are queued for import.
void on_run_event(Application& app, const RunEvent& event);

}  // namespace solvane::shell
