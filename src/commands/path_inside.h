#pragma once
// Folder containment by whole path components, without touching the file system.
#include <filesystem>

namespace solvane {

// True when `path` is `folder` or lies below it: every component of `folder` matches the
// corresponding one of `path` (so "cache2" is not inside "cache"). A trailing separator on
// either side does not count. Neither path is resolved.
bool path_inside(const std::filesystem::path& path, const std::filesystem::path& folder);
// True when the path holds a "." or ".." component.
bool has_dot_components(const std::filesystem::path& path);

}  // namespace solvane
