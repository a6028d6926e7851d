/*
 * Inserts test rows into the textures table with a single prepared statement of 32 numbered
 * parameters, one per NewTextureRow field in the column order. Each call resets the statement,
 * binds every field and runs it, so one inserter can be reused for many rows.
 */
#include "support/texture_rows.h"

#include <atomic>

namespace solvane::testing {

TextureInserter::TextureInserter(db::Connection& conn)
    : conn_(conn),
      stmt_(conn.prepare(
          "INSERT INTO textures (id, path, hash, title, file_name, format, width, height, bit_depth, channels,"
          " has_alpha, file_size, mtime, imported_at, analysis_state, analysis_error, category, category_source,"
          " tone, blend, blend_source, brightness, contrast, saturation, mono, palette, seamless, thumb, preview,"
          " rating, notes, missing) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16,"
          " ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29, ?30, ?31, ?32)")) {}

std::int64_t TextureInserter::operator()(const NewTextureRow& row) {
  // One counter for the whole process, shared by every inserter, so each row given no hash gets a
  // distinct "texture-rows-N".
  static std::atomic<std::int64_t> hashes{0};
  // Reset first so the statement can run again after the previous row.
  stmt_.reset();
  stmt_.bind(1, row.id).bind(2, row.path);
  if (row.hash.empty()) stmt_.bind(3, "texture-rows-" + std::to_string(++hashes));
  else stmt_.bind(3, row.hash);
  stmt_.bind(4, row.title).bind(5, row.file_name).bind(6, row.format);
  stmt_.bind(7, row.width).bind(8, row.height).bind(9, row.bit_depth).bind(10, row.channels);
  stmt_.bind(11, row.has_alpha).bind(12, row.file_size).bind(13, row.mtime).bind(14, row.imported_at);
  stmt_.bind(15, row.analysis_state).bind(16, row.analysis_error).bind(17, row.category);
  stmt_.bind(18, row.category_source).bind(19, row.tone).bind(20, row.blend).bind(21, row.blend_source);
  stmt_.bind(22, row.brightness).bind(23, row.contrast).bind(24, row.saturation).bind(25, row.mono);
  stmt_.bind(26, row.palette).bind(27, row.seamless).bind(28, row.thumb).bind(29, row.preview);
  stmt_.bind(30, row.rating).bind(31, row.notes).bind(32, row.missing);
  stmt_.run();
  // The id comes from the connection's last insert, so it also holds when row.id was left unset.
  return conn_.last_insert_rowid();
}

// Prepares a fresh statement for each call; for many rows, keep one TextureInserter instead.
std::int64_t insert_texture(db::Connection& conn, const NewTextureRow& row) { return TextureInserter(conn)(row); }

}  // namespace solvane::testing
