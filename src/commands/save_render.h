#pragma once
// Writing an image that the page composed (base64 data) to a file the user chose.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "commands/command_support.h"

namespace solvane {

// Writes `bytes` to a new temporary file beside `dest` and renames it over `dest` only once
// everything is written, so a failed write leaves an existing file untouched. Where permissions
// allow no temporary file or no rename there, `dest` itself is written (created or truncated).
// A new file gets read-write permissions for all before the file-creation mask; a replaced one
// keeps its own. A path holding a NUL byte is refused. Throws Failure with the OS text.
void replace_file_contents(const std::filesystem::path& dest, const std::vector<std::uint8_t>& bytes);

Reply save_render(const Invocation& inv, AppState& state);

}  // namespace solvane
