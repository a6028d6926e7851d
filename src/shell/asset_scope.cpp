#include "shell/asset_scope.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace solvane::shell {
namespace {

std::optional<std::string> real_path(const std::string& p) {
  // With a null buffer, realpath allocates the result, which is freed below. On failure it sets
  // errno, and resolve_asset reads that right after this returns.
  char* r = ::realpath(p.c_str(), nullptr);
  if (!r) return std::nullopt;
  std::string out(r);
  std::free(r);
  return out;
}

}  // namespace

std::vector<std::filesystem::path> asset_scope_roots(const std::vector<std::string>& scope,
                                                     const std::filesystem::path& data_dir) {
  std::vector<std::filesystem::path> roots;
  for (const auto& pattern : scope) {
    constexpr std::string_view prefix = "$APPDATA/", suffix = "/**";
    if (!std::string_view(pattern).starts_with(prefix) || !std::string_view(pattern).ends_with(suffix) ||
        pattern.size() <= prefix.size() + suffix.size() || pattern.find('*') != pattern.size() - 2)
      throw std::logic_error("unsupported asset scope pattern: " + pattern);
    // substr(9, 16 - 9 - 3) takes "logs", so the root is data_dir/"logs".
    roots.push_back(data_dir / pattern.substr(prefix.size(), pattern.size() - prefix.size() - suffix.size()));
  }
  return roots;
}

std::expected<std::filesystem::path, AssetRefusal> resolve_asset(std::string_view decoded_path,
                                                                 const std::vector<std::filesystem::path>& roots) {
  if (!decoded_path.starts_with('/') || decoded_path.find('\0') != std::string_view::npos)
    return std::unexpected(AssetRefusal::Forbidden);
  const auto file = real_path(std::string(decoded_path));
  if (!file)
    return std::unexpected(errno == ENOENT || errno == ENOTDIR ? AssetRefusal::NotFound : AssetRefusal::Forbidden);
  for (const auto& root : roots) {
    const auto canonical_root = real_path(root.string());
    // A root that does not exist yet grants nothing and is skipped.
    if (!canonical_root) continue;
    // The '/' after the prefix keeps root "/d/logs" from matching "/d/logsx/f", and the size test
    // refuses the root itself.
    if (file->size() > canonical_root->size() && file->starts_with(*canonical_root) &&
        (*file)[canonical_root->size()] == '/') {
      struct stat st {};
      if (::stat(file->c_str(), &st) != 0) return std::unexpected(AssetRefusal::NotFound);
      if (!S_ISREG(st.st_mode)) return std::unexpected(AssetRefusal::Forbidden);
      return std::filesystem::path(*file);
    }
  }
  return std::unexpected(AssetRefusal::Forbidden);
}

}  // namespace solvane::shell
