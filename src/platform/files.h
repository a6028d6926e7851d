#pragma once
// File-status helpers shared by the whole program.
#include <sys/stat.h>

#include <filesystem>
#include <optional>

namespace solvane {

// A file exists when a status query on its path, following symbolic links, succeeds.
bool path_exists(const std::filesystem::path& p);
// stat() following links; nullopt on any failure (errno is kept).
std::optional<struct stat> stat_follow(const std::filesystem::path& p);

// The current time as whole seconds since the Unix epoch.
long long unix_now();

}  // namespace solvane
