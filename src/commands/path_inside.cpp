/*
 * Compares paths component by component, dropping empty components, so containment is decided on
 * names alone. ".." is compared as a plain name, and has_dot_components finds paths that hold such
 * components.
 */
#include "commands/path_inside.h"

#include <vector>

namespace solvane {
namespace {

std::vector<std::filesystem::path> components(const std::filesystem::path& p) {
  std::vector<std::filesystem::path> parts;
  for (const auto& part : p)
    if (!part.empty()) parts.push_back(part);  // the empty last element of a trailing separator
  return parts;
}

}  // namespace

bool path_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const auto inner = components(path);
  const auto outer = components(folder);
  // An empty folder contains nothing, e.g. path_inside("a", "") is false.
  if (outer.empty() || inner.size() < outer.size()) return false;
  for (size_t i = 0; i < outer.size(); ++i)
    if (inner[i] != outer[i]) return false;
  return true;
}

bool has_dot_components(const std::filesystem::path& path) {
  for (const auto& part : path)
    if (part == "." || part == "..") return true;
  return false;
}

}  // namespace solvane
