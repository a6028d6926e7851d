#pragma once
// Random UUIDs and the system temporary directory.
#include <filesystem>
#include <string>

namespace solvane {

// A random (version 4) UUID in its 36-character hyphenated lower-case form.
std::string uuid_v4();
// TMPDIR when set and not empty, else /tmp.
std::filesystem::path temp_dir();

}  // namespace solvane
