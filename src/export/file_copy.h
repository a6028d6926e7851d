#pragma once
// Copying one file into a folder the way the desktop's file copy does: contents (as a
// copy-on-write clone where the file system allows it), permission bits and extended attributes.
#include <filesystem>
#include <string_view>

namespace solvane {

// Copies `source` to `target`, which must not exist yet (it is created exclusively and never
// followed when it is a link). Throws Failure with the operating system's text.
void copy_file_exclusive(const std::filesystem::path& source, const std::filesystem::path& target);

// Writes `bytes` to a new file at `target` (created exclusively, not following links, mode
// 0666 before the file-creation mask). Throws Failure with the operating system's text.
void write_new_file(const std::filesystem::path& target, std::string_view bytes);

}  // namespace solvane
