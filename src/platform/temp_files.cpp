/*
 * Produces random UUID text through libuuid and picks the temporary directory from TMPDIR.
 */
#include "platform/temp_files.h"

#include <uuid/uuid.h>

#include <cstdlib>

namespace solvane {

std::string uuid_v4() {
  uuid_t id;
  uuid_generate_random(id);
  // Holds 36 characters plus the terminating NUL.
  char text[37];
  uuid_unparse_lower(id, text);
  return text;
}

std::filesystem::path temp_dir() {
  const char* t = std::getenv("TMPDIR");
  if (t && *t) return t;
  return "/tmp";
}

}  // namespace solvane
