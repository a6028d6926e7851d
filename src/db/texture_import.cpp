/*
 * Runs the queries of an import: it finds an existing record by its content hash, inserts a new
 * record, and gives it automatic tags.
 */
#include "db/texture_import.h"

namespace solvane::db {

std::optional<HashedTexture> find_texture_by_hash(Connection& conn, const std::string& hash) {
  auto q = conn.prepare("SELECT id, path, missing FROM textures WHERE hash = ?1");
  q.bind(1, hash);
  // With no row for the hash the result is nullopt; otherwise only the first row is read.
  if (!q.step()) return std::nullopt;
  return HashedTexture{q.get_i64(0), q.get_text(1), q.get_i64(2)};
}

std::int64_t insert_imported_texture(Connection& conn, const ImportedTexture& t) {
  // category_source is 'filename' only when a category is given; otherwise both are bound as NULL.
  conn.prepare(
          "INSERT INTO textures (path, hash, title, file_name, format, width, height, file_size, mtime, imported_at,\n"
          "            category, category_source)\n"
          "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)")
      .bind(1, t.path)
      .bind(2, t.hash)
      .bind(3, t.title)
      .bind(4, t.file_name)
      .bind(5, t.format)
      .bind(6, t.width)
      .bind(7, t.height)
      .bind(8, t.file_size)
      .bind(9, t.mtime)
      .bind(10, t.imported_at)
      .bind(11, t.category)
      .bind(12, t.category ? std::optional<std::string>("filename") : std::nullopt)
      .run();
  return conn.last_insert_rowid();
}

void add_auto_tags(Connection& conn, std::int64_t id, const std::vector<std::string>& tags) {
  auto tag = conn.prepare("INSERT OR IGNORE INTO tags(texture_id, tag, source) VALUES (?1, ?2, 'auto')");
  for (const auto& word : tags) {
    tag.bind(1, id).bind(2, word).run();
    // The reset lets the one prepared statement run again for the next tag; a tag already present
    // is ignored and keeps its source.
    tag.reset();
  }
}

}  // namespace solvane::db
