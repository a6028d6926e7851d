/*
 * Reads and writes the analysis columns of textures and the analysis_attempts counts. Changes to
 * many ids go through run_per_id with one statement per id, while the single-texture calls prepare
 * one statement and run it. The attempt count is raised with an upsert when decoding starts, so a
 * count of two or more on a texture still marked analyzing is what give_up_interrupted_analyses
 * turns into an error.
 */
#include "db/analysis_state.h"

#include "db/per_id.h"

namespace solvane::db {

void mark_analysis_pending(Connection& conn, const std::vector<std::int64_t>& ids) {
  run_per_id(conn, "UPDATE textures SET analysis_state = 'pending' WHERE id = ?1", ids,
             [](Statement& s, std::int64_t id, std::size_t) { s.bind(1, id); });
}

void mark_analyzing(Connection& conn, std::int64_t id) {
  conn.prepare("UPDATE textures SET analysis_state = 'analyzing' WHERE id = ?1").bind(1, id).run();
}

std::optional<AnalysisSource> find_analysis_source(Connection& conn, std::int64_t id) {
  auto row = conn.prepare("SELECT path, hash, blend_source FROM textures WHERE id = ?1");
  row.bind(1, id);
  if (!row.step()) return std::nullopt;
  return AnalysisSource{row.get_text(0), row.get_text(1), row.get_opt_text(2)};
}

void count_analysis_attempt(Connection& conn, std::int64_t id) {
  // The first attempt inserts 1 and each later one adds 1 through the conflict on texture_id, so a
  // third start leaves started = 3; ON CONFLICT (texture_id) needs a uniqueness constraint on that
  // column.
  conn.prepare("INSERT INTO analysis_attempts (texture_id, started) VALUES (?1, 1)"
               " ON CONFLICT (texture_id) DO UPDATE SET started = started + 1")
      .bind(1, id)
      .run();
}

void forget_analysis_attempts(Connection& conn, const std::vector<std::int64_t>& ids) {
  run_per_id(conn, "DELETE FROM analysis_attempts WHERE texture_id = ?1", ids,
             [](Statement& s, std::int64_t id, std::size_t) { s.bind(1, id); });
}

void forget_all_analysis_attempts(Connection& conn) { conn.prepare("DELETE FROM analysis_attempts").run(); }

void store_analysis_results(Connection& conn, std::int64_t id, const AnalysisResults& r) {
  // Storing results also clears the error and the missing flag, so a texture whose file came back
  // counts as present again.
  conn.prepare("UPDATE textures SET width = ?2, height = ?3, bit_depth = ?4, channels = ?5, has_alpha = ?6,\n"
               "            tone = ?7, brightness = ?8, contrast = ?9, saturation = ?10, mono = ?11, palette = ?12, "
               "seamless = ?13,\n"
               "            thumb = ?14, preview = ?15, analysis_state = 'done', analysis_error = NULL, missing = 0\n"
               "         WHERE id = ?1")
      .bind(1, id)
      .bind(2, r.width)
      .bind(3, r.height)
      .bind(4, r.bit_depth)
      .bind(5, r.channels)
      .bind(6, r.has_alpha ? 1 : 0)
      .bind(7, r.tone)
      .bind(8, r.brightness)
      .bind(9, r.contrast)
      .bind(10, r.saturation)
      .bind(11, r.mono ? 1 : 0)
      .bind(12, r.palette)
      .bind(13, r.seamless)
      .bind(14, r.thumb)
      .bind(15, r.preview)
      .run();
}

void set_auto_blend(Connection& conn, std::int64_t id, std::string_view blend) {
  conn.prepare("UPDATE textures SET blend = ?2, blend_source = 'auto' WHERE id = ?1").bind(1, id).bind(2, blend).run();
}

void remove_auto_tags(Connection& conn, std::int64_t id, std::span<const std::string_view> tags) {
  auto del = conn.prepare("DELETE FROM tags WHERE texture_id = ?1 AND tag = ?2 AND source = 'auto'");
  for (std::string_view tag : tags) {
    del.bind(1, id).bind(2, tag).run();
    // The reset lets the one prepared statement be bound and run again for the next tag.
    del.reset();
  }
}

void mark_analysis_missing(Connection& conn, std::int64_t id) {
  // With missing = 1 the texture stays out of waiting_analysis_ids even though its state is
  // pending.
  conn.prepare("UPDATE textures SET missing = 1, analysis_state = 'pending' WHERE id = ?1").bind(1, id).run();
}

void store_analysis_failure(Connection& conn, std::int64_t id, const std::string& error) {
  conn.prepare("UPDATE textures SET analysis_state = 'error', analysis_error = ?2 WHERE id = ?1")
      .bind(1, id)
      .bind(2, error)
      .run();
}

void give_up_interrupted_analyses(Connection& conn, std::string_view message) {
  // Only rows still marked analyzing are given up: a texture with started >= 2 that has since
  // finished or failed keeps its state.
  conn.prepare("UPDATE textures SET analysis_state = 'error', analysis_error = ?1 WHERE analysis_state = 'analyzing'"
               " AND id IN (SELECT texture_id FROM analysis_attempts WHERE started >= 2)")
      .bind(1, message)
      .run();
}

std::vector<std::int64_t> waiting_analysis_ids(Connection& conn) {
  std::vector<std::int64_t> ids;
  // Failures are swallowed so that a start goes on with whatever ids were read; a failed prepare
  // gives an empty list.
  try {
    Statement stmt = conn.prepare(
        "SELECT id FROM textures WHERE analysis_state IN ('pending', 'analyzing') AND missing = 0");
    try {
      while (stmt.step()) {
        try {
          ids.push_back(stmt.get_i64(0));
        } catch (const DbError&) {
        }
      }
    } catch (const DbError&) {
    }
  } catch (const DbError&) {
  }
  return ids;
}

}  // namespace solvane::db
