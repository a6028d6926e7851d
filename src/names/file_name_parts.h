#pragma once
// The parts of a file name: the last component of a path, its stem and its extension.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace solvane {

// The last component of the path as raw bytes; nullopt when there is none or it is not a plain
// name (the root, ".", ".."). Repeated separators, a trailing one and inner "." are ignored.
std::optional<std::string> last_name(const std::filesystem::path& path);

// The parts of a name around its last full stop. A name without one, or whose only full stop
// is its first character, is all stem and has no extension.
std::string_view name_stem(std::string_view name);
std::optional<std::string_view> name_extension(std::string_view name);

// The path's extension lower-cased; empty when there is none or it is not valid UTF-8.
std::string lower_extension(const std::filesystem::path& path);

}  // namespace solvane
