/*
 * Serves the cache upkeep with paged reads over textures in id order, where callers pass the last
 * id returned as `after` to fetch the next page, and with single look-ups by content hash.
 */
#include "db/cached_copies.h"

namespace solvane::db {

std::optional<std::int64_t> add_hashes_after(Connection& conn, std::int64_t after, std::int64_t limit,
                                             std::unordered_set<std::string>& hashes) {
  std::optional<std::int64_t> last;
  auto q = conn.prepare("SELECT id, hash FROM textures WHERE id > ?1 ORDER BY id LIMIT ?2");
  q.bind(1, after).bind(2, limit);
  while (q.step()) {
    last = q.get_i64(0);
    hashes.insert(q.get_text(1));
  }
  // nullopt means the page was empty, so every texture past `after` has been read.
  return last;
}

bool hash_in_library(Connection& conn, const std::string& hash) {
  auto q = conn.prepare("SELECT 1 FROM textures WHERE hash = ?1");
  q.bind(1, hash);
  // A row existing is enough; the selected value is never read.
  return q.step();
}

std::vector<StoredCopies> stored_copies_after(Connection& conn, std::int64_t after, std::int64_t limit) {
  std::vector<StoredCopies> rows;
  auto q = conn.prepare(
      "SELECT id, thumb, preview FROM textures WHERE id > ?1 AND analysis_state = 'done' AND missing = 0 "
      "ORDER BY id LIMIT ?2");
  q.bind(1, after).bind(2, limit);
  while (q.step()) rows.push_back({q.get_i64(0), q.get_opt_text(1), q.get_opt_text(2)});
  return rows;
}

std::optional<StoredCopies> stored_copies_of(Connection& conn, const std::string& hash) {
  auto q = conn.prepare(
      "SELECT id, thumb, preview FROM textures WHERE hash = ?1 AND analysis_state = 'done' AND missing = 0");
  q.bind(1, hash);
  // When several analysed, present textures share the hash, the first row stepped is returned.
  if (!q.step()) return std::nullopt;
  return StoredCopies{q.get_i64(0), q.get_opt_text(1), q.get_opt_text(2)};
}

}  // namespace solvane::db
