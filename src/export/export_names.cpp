/*
 * Chooses the names of files in an exported kit. export_file_name leaves room for the " (k)" that
 * UniqueNames::take may append later. take resolves case-insensitive clashes against its set of
 * lower-cased names, which lasts for one export. numbered_path and no_free_name_message serve
 * numbering of paths on disk.
 */
#include "export/export_names.h"

#include "names/file_name_parts.h"
#include "names/unicode_text.h"
#include "platform/utf8.h"

namespace solvane {
namespace {

// The longest start of `text` that ends on a character boundary within `max_bytes`.
std::string_view prefix_within(std::string_view text, std::size_t max_bytes) {
  std::size_t end = 0;
  for (const TextChar& c : text_chars(text)) {
    // c.end is the byte offset just past the character, so a multi-byte character that crosses the
    // limit is dropped whole rather than split.
    if (c.end > max_bytes) break;
    end = c.end;
  }
  return text.substr(0, end);
}

}  // namespace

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

std::string export_file_name(std::string_view base, std::string_view extension, std::uint64_t largest_k) {
  // With largest_k = 12, suffix = 3 + 2 = 5, and room = 255 - 5 - 1 = 249 bytes for base and
  // extension; the 1 is the full stop.
  const std::size_t suffix = std::string_view(" ()").size() + std::to_string(largest_k).size();
  const std::size_t room = FILE_NAME_MAX_LENGTH - suffix - 1;  // for the base and the extension
  const auto chars = text_chars(base);
  // The extension may use all the room except the base's first character, so a non-empty base
  // always keeps at least one character.
  const std::size_t first = chars.empty() ? 0 : chars.front().end;
  const std::string_view ext = prefix_within(extension, room - first);
  return std::string(prefix_within(base, room - ext.size())) + "." + std::string(ext);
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

std::string no_free_name_message(const std::filesystem::path& path) {
  return "No free name for " + path_text(path) + ": the numbered names up to (" + std::to_string(MAX_NUMBERED_NAME) +
         ") are all taken";
}

}  // namespace solvane
