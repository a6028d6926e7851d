#include "imaging/cache_upkeep.h"

#include <unistd.h>

#include <string>
#include <string_view>
#include <unordered_set>

#include "db/cached_copies.h"
#include "platform/files.h"

namespace solvane {
namespace {

namespace fs = std::filesystem;

constexpr const char* COPY_FOLDERS[] = {"thumbs", "previews"};
// Rows read per hold of the database lock.
constexpr std::int64_t PIECE = 2000;

// The hash a cached copy's name stands for: 64 lower-case hexadecimal digits with the
// extension "jpg" or "png"; nullopt for any other name.
std::optional<std::string> copy_hash(const fs::path& name) {
  const std::string ext = name.extension().native();
  if (ext != ".jpg" && ext != ".png") return std::nullopt;
  std::string stem = name.stem().native();
  if (stem.size() != 64) return std::nullopt;
  for (char c : stem)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  return stem;
}

std::unordered_set<std::string> all_hashes(const DbHandle& db) {
  std::unordered_set<std::string> hashes;
  std::int64_t after = 0;
  for (;;) {
    auto conn = db->lock();
    const auto last = db::add_hashes_after(*conn, after, PIECE, hashes);
    if (!last) return hashes;
    after = *last;
  }
}

}  // namespace

std::size_t remove_orphaned_copies(const DbHandle& db, const fs::path& cache_dir) {
  std::vector<std::pair<fs::path, std::string>> candidates;
  {
    const auto hashes = all_hashes(db);
    for (const char* folder : COPY_FOLDERS) {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(cache_dir / folder, ec)) {
        const auto hash = copy_hash(entry.path().filename());
        if (hash && !hashes.contains(*hash)) candidates.emplace_back(entry.path(), *hash);
      }
    }
  }
  std::size_t removed = 0;
  for (const auto& [path, hash] : candidates) {
    // A texture of this hash imported since the hashes were read writes its copies only after
    // its row exists: with the row absent under the lock, the file is an old one.
    auto conn = db->lock();
    if (db::hash_in_library(*conn, hash)) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

std::vector<std::int64_t> textures_missing_copies(const DbHandle& db) {
  std::vector<std::int64_t> ids;
  std::int64_t after = 0;
  for (;;) {
    const auto rows = db::stored_copies_after(*db->lock(), after, PIECE);
    if (rows.empty()) return ids;
    after = rows.back().id;
    for (const auto& r : rows)
      if (!r.thumb || !r.preview || !path_exists(*r.thumb) || !path_exists(*r.preview)) ids.push_back(r.id);
  }
}

std::optional<std::int64_t> texture_missing_copy(const DbHandle& db, const fs::path& cache_dir, const fs::path& path) {
  const fs::path folder = path.parent_path().lexically_normal();
  bool in_cache = false;
  for (const char* name : COPY_FOLDERS) in_cache = in_cache || folder == (cache_dir / name).lexically_normal();
  const auto hash = copy_hash(path.filename());
  if (!in_cache || !hash) return std::nullopt;
  const auto row = db::stored_copies_of(*db->lock(), *hash);
  if (!row) return std::nullopt;
  if (row->thumb && row->preview && path_exists(*row->thumb) && path_exists(*row->preview)) return std::nullopt;
  return row->id;
}

}  // namespace solvane
