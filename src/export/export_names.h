#pragma once
// Names of the files in an exported kit: extensions, case-insensitive uniqueness, and the
// numbered variants used for files and folders that already exist.
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

namespace solvane {

// The lower-cased extension of the file named by `path` (after the last full stop of its file
// name). "jpg" when the name has no full stop or only a leading one; "" when it ends in one.
std::string export_extension(std::string_view path);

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

}  // namespace solvane
