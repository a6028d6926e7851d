#include "platform/os_error.h"

#include <cstring>

namespace solvane {

std::string os_error_text(int err) {
  char buf[256];
  // GNU strerror_r returns a pointer that may or may not be buf.
  const char* desc = strerror_r(err, buf, sizeof buf);
  return std::string(desc) + " (os error " + std::to_string(err) + ")";
}

std::string os_error_text(const std::error_code& ec) {
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    return os_error_text(ec.value());
  return ec.message();
}

void throw_os_error(int err) { throw Failure(os_error_text(err)); }

}  // namespace solvane
