#include "imaging/cache_upkeep.h"

#include <unistd.h>

#include <string>
#include <string_view>
#include <unordered_set>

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
  for (bool more = true; more;) {
    more = false;
    auto conn = db->lock();
    auto q = conn->prepare("SELECT id, hash FROM textures WHERE id > ?1 ORDER BY id LIMIT ?2");
    q.bind(1, after).bind(2, PIECE);
    while (q.step()) {
      after = q.get_i64(0);
      hashes.insert(q.get_text(1));
      more = true;
    }
  }
  return hashes;
}

bool hash_in_library(db::Connection& conn, const std::string& hash) {
  auto q = conn.prepare("SELECT 1 FROM textures WHERE hash = ?1");
  q.bind(1, hash);
  return q.step();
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
    if (hash_in_library(*conn, hash)) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

std::vector<std::int64_t> textures_missing_copies(const DbHandle& db) {
  std::vector<std::int64_t> ids;
  std::int64_t after = 0;
  for (;;) {
    struct Row {
      std::int64_t id;
      std::optional<std::string> thumb, preview;
    };
    std::vector<Row> rows;
    {
      auto conn = db->lock();
      auto q = conn->prepare(
          "SELECT id, thumb, preview FROM textures WHERE id > ?1 AND analysis_state = 'done' AND missing = 0 "
          "ORDER BY id LIMIT ?2");
      q.bind(1, after).bind(2, PIECE);
      while (q.step()) rows.push_back({q.get_i64(0), q.get_opt_text(1), q.get_opt_text(2)});
    }
    if (rows.empty()) return ids;
    after = rows.back().id;
    for (const Row& r : rows)
      if (!r.thumb || !r.preview || !path_exists(*r.thumb) || !path_exists(*r.preview)) ids.push_back(r.id);
  }
}

std::optional<std::int64_t> texture_missing_copy(const DbHandle& db, const fs::path& cache_dir, const fs::path& path) {
  const fs::path folder = path.parent_path().lexically_normal();
  bool in_cache = false;
  for (const char* name : COPY_FOLDERS) in_cache = in_cache || folder == (cache_dir / name).lexically_normal();
  const auto hash = copy_hash(path.filename());
  if (!in_cache || !hash) return std::nullopt;
  std::int64_t id = 0;
  std::optional<std::string> thumb, preview;
  {
    auto conn = db->lock();
    auto q = conn->prepare(
        "SELECT id, thumb, preview FROM textures WHERE hash = ?1 AND analysis_state = 'done' AND missing = 0");
    q.bind(1, *hash);
    if (!q.step()) return std::nullopt;
    id = q.get_i64(0);
    thumb = q.get_opt_text(1);
    preview = q.get_opt_text(2);
  }
  if (thumb && preview && path_exists(*thumb) && path_exists(*preview)) return std::nullopt;
  return id;
}

}  // namespace solvane
