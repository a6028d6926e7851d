#pragma once
// Keeping the cache folder's thumbnails and previews in step with the library: copies whose
// texture is gone are removed, and textures whose copies are gone are found so that they can be
// analysed again.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "db/db_handle.h"

namespace solvane {

// Removes from cache_dir/thumbs and cache_dir/previews the copies ("<hash>.jpg" or ".png")
// whose hash no texture holds, for example those left by removals the process did not survive.
// Each is checked and removed under the database lock, so a texture imported meanwhile keeps
// its new copies. Other files are left alone. Returns the number removed.
std::size_t remove_orphaned_copies(const DbHandle& db, const std::filesystem::path& cache_dir);

// Ids of the analysed textures (whose file is not missing) whose thumbnail or preview file is
// gone, in id order. The rows are read in short pieces; the files are looked at without the lock.
std::vector<std::int64_t> textures_missing_copies(const DbHandle& db);

// The analysed texture that a cached copy at `path` (a thumbnail or preview of cache_dir) would
// belong to, when that texture's own copy is missing.
std::optional<std::int64_t> texture_missing_copy(const DbHandle& db, const std::filesystem::path& cache_dir,
                                                 const std::filesystem::path& path);

}  // namespace solvane
