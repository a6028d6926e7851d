#pragma once
// The texture record: one library entry, its row mapping, its JSON form and the loader by id.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/row_buffer.h"
#include "db/sqlite.h"

namespace solvane {

struct Texture {
  std::int64_t id = 0;
  std::string path;
  std::string title;
  std::string file_name;
  std::string format;
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
  std::optional<std::int64_t> bit_depth;
  std::optional<std::int64_t> channels;
  bool has_alpha = false;
  std::int64_t file_size = 0;
  std::int64_t imported_at = 0;
  std::string analysis_state;
  std::optional<std::string> analysis_error;
  std::optional<std::string> category;
  std::optional<std::string> category_source;
  std::optional<std::string> tone;
  std::optional<std::string> blend;
  std::optional<std::string> blend_source;
  std::optional<double> brightness;
  std::optional<double> contrast;
  std::optional<double> saturation;
  std::optional<bool> mono;
  std::vector<std::string> palette;
  std::optional<double> seamless;
  std::optional<std::string> thumb;
  std::optional<std::string> preview;
  std::int64_t rating = 0;
  std::string notes;
  bool missing = false;
  std::vector<std::string> tags;
  std::vector<std::int64_t> collections;
};

// The one query text that reads texture rows; always followed by one of the two suffixes.
extern const std::string_view TEXTURE_SELECT;
// Its first 30 columns alone (every column but the tags and collection ids), FROM textures t.
extern const std::string_view TEXTURE_FIELDS_SELECT;
inline constexpr std::string_view TEXTURE_BY_ID = " WHERE t.id = ?1";
inline constexpr std::string_view TEXTURE_ORDER_NEWEST = " ORDER BY t.imported_at DESC, t.id DESC";

// Maps the current row of a statement built from TEXTURE_SELECT, or such a row copied into a
// buffer. Throws db::DbError.
Texture texture_from_row(const db::Statement& row);
Texture texture_from_row(const db::RowBuffer::Row& row);
// Compact JSON array of the records, keys in field order.
std::string textures_to_json(const std::vector<Texture>& textures);
void append_texture_json(std::string& out, const Texture& t);
// The textures of `ids` in that order (ids without a row left out). The caller holds the
// database lock. Throws db::DbError.
std::vector<Texture> load_textures_by_ids(db::Connection& conn, const std::vector<std::int64_t>& ids);
// The same in two steps, so that the lock is held only while reading: the rows of `ids` (the
// caller holds the lock), then their records (no lock needed). Throws db::DbError.
db::RowBuffer read_texture_rows_by_ids(db::Connection& conn, const std::vector<std::int64_t>& ids);
std::vector<Texture> textures_from_rows(const db::RowBuffer& rows);

}  // namespace solvane
