#include "export/export_names.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace solvane {

std::string lower_text(std::string_view text) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  s.toLower(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

std::string export_extension(std::string_view path) {
  std::string_view name = path;
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name == "." || name == "..") return "jpg";
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "jpg";
  return lower_text(name.substr(dot + 1));
}

void UniqueNames::reserve(std::string_view name) { used_.insert(lower_text(name)); }

std::string UniqueNames::take(const std::string& candidate) {
  if (used_.insert(lower_text(candidate)).second) return candidate;
  const auto dot = candidate.rfind('.');
  const std::string stem = dot == std::string::npos ? candidate : candidate.substr(0, dot);
  const std::string suffix = dot == std::string::npos ? std::string() : candidate.substr(dot);
  for (unsigned long long k = 2;; ++k) {
    std::string attempt = stem + " (" + std::to_string(k) + ")" + suffix;
    if (used_.insert(lower_text(attempt)).second) return attempt;
  }
}

std::filesystem::path numbered_path(const std::filesystem::path& path, unsigned k) {
  std::string base = path.native();
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return std::filesystem::path(base + " (" + std::to_string(k) + ")");
}

}  // namespace solvane
