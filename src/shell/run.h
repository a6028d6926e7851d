#pragma once
// The process entry's one call: builds the configuration and the shell with the program's hooks,
// runs the event loop and ends the process.

namespace solvane::shell {

// Never returns: exits with the event loop's exit code (101 when the configuration or the
// application cannot be built).
[[noreturn]] void run(int argc, char** argv);

}  // namespace solvane::shell
