#pragma once
// Texts of operating-system errors, written "<description> (os error N)" everywhere.
#include <string>
#include <system_error>

namespace solvane {

// "No such file or directory (os error 2)" for errno 2.
std::string os_error_text(int err);
// Same for an error_code of the system category (falls back to its message otherwise).
std::string os_error_text(const std::error_code& ec);

// An exception carrying a ready-made user-facing message.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws Failure with os_error_text(err).
[[noreturn]] void throw_os_error(int err);

}  // namespace solvane
