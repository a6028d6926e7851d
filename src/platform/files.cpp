/*
 * Thin wrappers over stat() and the system clock.
 */
#include "platform/files.h"

#include <chrono>

namespace solvane {

bool path_exists(const std::filesystem::path& p) { return stat_follow(p).has_value(); }

std::optional<struct stat> stat_follow(const std::filesystem::path& p) {
  struct stat st {};
  // p.c_str() is the native path string the system call needs.
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  return st;
}

long long unix_now() {
  // Whole seconds, with the fraction dropped.
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace solvane
