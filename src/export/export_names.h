#pragma once
// Names of the files in an exported kit: extensions, case-insensitive uniqueness, and the
// numbered variants used for files and folders that already exist.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

namespace solvane {

// The lower-cased extension of the file named by `path` (after the last full stop of its file
// name). "jpg" when the name has no full stop or only a leading one; "" when it ends in one.
std::string export_extension(std::string_view path);

// Longest file name the file systems take, in bytes.
inline constexpr std::size_t FILE_NAME_MAX_LENGTH = 255;

// "{base}.{extension}", shortened on character boundaries so that it stays within
// FILE_NAME_MAX_LENGTH bytes even after UniqueNames adds " (k)" for any k up to `largest_k`.
// The base is cut first; the extension only when it alone leaves no room for one character.
std::string export_file_name(std::string_view base, std::string_view extension, std::uint64_t largest_k);

// The names chosen so far within one export, compared without regard to case.
class UniqueNames {
 public:
  // Marks a name as used without taking it (the read-me's name).
  void reserve(std::string_view name);
  // `candidate` itself when unused, else "stem (k).ext" for the first free k = 2, 3, ...
  // (split before the last full stop). The chosen name is marked used and keeps its case.
  std::string take(const std::string& candidate);

 private:
  std::unordered_set<std::string> used_;
};

// The path's text without trailing separators ("/" stays "/").
std::string without_trailing_slashes(const std::filesystem::path& path);

// `path` with " (k)" added to its file name ("Dust Pack" -> "Dust Pack (2)").
std::filesystem::path numbered_path(const std::filesystem::path& path, unsigned k);

// The highest k tried for a numbered name on disk before giving up.
inline constexpr unsigned MAX_NUMBERED_NAME = 999;

// The message when `path` and all its numbered names up to MAX_NUMBERED_NAME are taken.
std::string no_free_name_message(const std::filesystem::path& path);

}  // namespace solvane
