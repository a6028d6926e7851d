#pragma once
// The asset protocol's scope: which files the page may load by path.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace solvane::shell {

// The folders that scope patterns of the form "$APPDATA/<dir>/**" grant, with $APPDATA
// replaced by `data_dir`. Any other pattern form is a programming error (throws).
std::vector<std::filesystem::path> asset_scope_roots(const std::vector<std::string>& scope,
                                                     const std::filesystem::path& data_dir);

enum class AssetRefusal { NotFound, Forbidden };

// The canonical path of the file that `decoded_path` names when it is a regular file whose
// canonical path lies inside the canonical form of one of `roots`; links are resolved first,
// so a link inside a root that points outside it is refused.
std::expected<std::filesystem::path, AssetRefusal> resolve_asset(std::string_view decoded_path,
                                                                 const std::vector<std::filesystem::path>& roots);

}  // namespace solvane::shell
