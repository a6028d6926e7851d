#include "export/export_names.h"

#include "names/unicode_text.h"

namespace solvane {

std::string export_extension(std::string_view path) {
  std::string_view name = path;
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name == "." || name == "..") return "jpg";
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "jpg";
  return to_lower(name.substr(dot + 1));
}

void UniqueNames::reserve(std::string_view name) { used_.insert(to_lower(name)); }

std::string UniqueNames::take(const std::string& candidate) {
  if (used_.insert(to_lower(candidate)).second) return candidate;
  const auto dot = candidate.rfind('.');
  const std::string stem = dot == std::string::npos ? candidate : candidate.substr(0, dot);
  const std::string suffix = dot == std::string::npos ? std::string() : candidate.substr(dot);
  for (unsigned long long k = 2;; ++k) {
    std::string attempt = stem + " (" + std::to_string(k) + ")" + suffix;
    if (used_.insert(to_lower(attempt)).second) return attempt;
  }
}

std::filesystem::path numbered_path(const std::filesystem::path& path, unsigned k) {
  std::string base = path.native();
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return std::filesystem::path(base + " (" + std::to_string(k) + ")");
}

}  // namespace solvane
