#include "export/export_names.h"

#include "import/supported_image.h"
#include "names/unicode_text.h"

namespace solvane {

std::string export_extension(std::string_view path) {
  const auto name = last_name(std::filesystem::path(path));
  const auto extension = name ? name_extension(*name) : std::nullopt;
  return extension ? to_lower(*extension) : "jpg";
}

std::string without_trailing_slashes(const std::filesystem::path& path) {
  std::string text = path.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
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
  return std::filesystem::path(without_trailing_slashes(path) + " (" + std::to_string(k) + ")");
}

}  // namespace solvane
