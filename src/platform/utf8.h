#pragma once
// UTF-8 checks and lossy conversion of raw bytes (paths, process output) to text.
#include <filesystem>
#include <string>
#include <string_view>

namespace solvane {

bool is_valid_utf8(std::string_view bytes);
// Every maximal invalid sequence becomes U+FFFD, as a lossy UTF-8 decoder does.
std::string utf8_lossy(std::string_view bytes);
// A path as text for the database and the interface.
inline std::string path_text(const std::filesystem::path& p) { return utf8_lossy(p.native()); }

}  // namespace solvane
