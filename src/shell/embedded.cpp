/*
 * Answers lookups on an embedded table: a file by its path, and the inline-script hashes of one
 * page.
 */
#include "shell/embedded.h"

#include <algorithm>

namespace solvane::shell {

const EmbeddedFile* EmbeddedTable::find(std::string_view path) const {
  // The binary search relies on files being sorted by path; an entry out of order could be missed.
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  return it != files.end() && it->path == path ? &*it : nullptr;
}

std::vector<std::string_view> EmbeddedTable::page_script_hashes(std::string_view path) const {
  std::vector<std::string_view> out;
  for (const auto& h : inline_script_hashes)
    if (h.page == path) out.push_back(h.source);
  return out;
}

}  // namespace solvane::shell
