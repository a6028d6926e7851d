#pragma once
// Runs an external program with an argument vector (never through a shell), captures its
// standard output and standard error and waits for it to end.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace solvane {

struct ProcessResult {
  int start_error = 0;     // errno when the program could not be started, else 0
  bool exited = false;     // ended by exit() (false: killed by a signal, or never started)
  int exit_code = -1;      // exit status when `exited`
  int signal = 0;          // terminating signal when not `exited`
  bool timed_out = false;  // killed because the time-out ran out
  std::string out;         // standard output, raw bytes
  std::string err;         // standard error, raw bytes

  bool started() const { return start_error == 0; }
  bool success() const { return started() && exited && exit_code == 0 && !timed_out; }
};

// `args` excludes the program itself (argv[0] is `program`). With a time-out the program is
// killed (SIGKILL) once it runs longer than that many milliseconds.
ProcessResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                          std::optional<int> timeout_ms = std::nullopt);

}  // namespace solvane
