/*
 * Splits paths and file names into last component, stem and extension, working on the path's
 * native bytes with '/' as the only separator.
 */
#include "names/file_name_parts.h"

#include "names/unicode_text.h"
#include "platform/utf8.h"

namespace solvane {

std::optional<std::string> last_name(const std::filesystem::path& path) {
  const std::string& s = path.native();
  std::size_t end = s.size();
  while (end > 0) {
    while (end > 0 && s[end - 1] == '/') --end;
    const std::size_t slash = s.rfind('/', end == 0 ? 0 : end - 1);
    const std::size_t begin = (slash == std::string::npos || end == 0) ? 0 : slash + 1;
    const std::string_view part(s.data() + begin, end - begin);
    if (part.empty()) return std::nullopt;
    if (part != ".") return part == ".." ? std::nullopt : std::optional<std::string>(std::string(part));
    // A . component is skipped by searching again from just before it: a/b/. yields b.
    end = begin;
  }
  return std::nullopt;
}

std::string_view name_stem(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // Leading-dot names such as .hidden are all stem; a.tar.gz gives stem a.tar.
  return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

std::optional<std::string_view> name_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::string lower_extension(const std::filesystem::path& path) {
  const auto name = last_name(path);
  if (!name) return {};
  const auto ext = name_extension(*name);
  // A name ending in a dot has an empty extension, so the result is empty too.
  if (!ext || !is_valid_utf8(*ext)) return {};
  return to_lower(*ext);
}

}  // namespace solvane
