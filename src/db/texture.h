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

// The record's fields, once: member, the SQL that reads it (its column, or the subquery that
// joins its pieces), its JSON key, and how its value is read. The SELECT, the row mapping,
// the list's columns and the JSON follow this order.
//   read: i64, opt_i64, flag (an integer, non-zero true), opt_flag, opt_f64, text, opt_text,
//         palette (text split at commas), tag_list (split at U+001F), id_list (likewise, integers kept)
#define SOLVANE_TEXTURE_FIELDS(X)                                                                          \
  X(id, "t.id", "id", i64)                                                                                 \
  X(path, "t.path", "path", text)                                                                          \
  X(title, "t.title", "title", text)                                                                       \
  X(file_name, "t.file_name", "fileName", text)                                                            \
  X(format, "t.format", "format", text)                                                                    \
  X(width, "t.width", "width", opt_i64)                                                                    \
  X(height, "t.height", "height", opt_i64)                                                                 \
  X(bit_depth, "t.bit_depth", "bitDepth", opt_i64)                                                         \
  X(channels, "t.channels", "channels", opt_i64)                                                           \
  X(has_alpha, "t.has_alpha", "hasAlpha", flag)                                                            \
  X(file_size, "t.file_size", "fileSize", i64)                                                             \
  X(imported_at, "t.imported_at", "importedAt", i64)                                                       \
  X(analysis_state, "t.analysis_state", "analysisState", text)                                             \
  X(analysis_error, "t.analysis_error", "analysisError", opt_text)                                         \
  X(category, "t.category", "category", opt_text)                                                          \
  X(category_source, "t.category_source", "categorySource", opt_text)                                      \
  X(tone, "t.tone", "tone", opt_text)                                                                      \
  X(blend, "t.blend", "blend", opt_text)                                                                   \
  X(blend_source, "t.blend_source", "blendSource", opt_text)                                               \
  X(brightness, "t.brightness", "brightness", opt_f64)                                                     \
  X(contrast, "t.contrast", "contrast", opt_f64)                                                           \
  X(saturation, "t.saturation", "saturation", opt_f64)                                                     \
  X(mono, "t.mono", "mono", opt_flag)                                                                      \
  X(palette, "t.palette", "palette", palette)                                                              \
  X(seamless, "t.seamless", "seamless", opt_f64)                                                           \
  X(thumb, "t.thumb", "thumb", opt_text)                                                                   \
  X(preview, "t.preview", "preview", opt_text)                                                             \
  X(rating, "t.rating", "rating", i64)                                                                     \
  X(notes, "t.notes", "notes", text)                                                                       \
  X(missing, "t.missing", "missing", flag)                                                                 \
  X(tags, "(SELECT group_concat(tag, char(31)) FROM tags g WHERE g.texture_id = t.id)", "tags", tag_list)  \
  X(collections,                                                                                           \
    "(SELECT group_concat(collection_id, char(31)) FROM collection_textures c WHERE c.texture_id = t.id)", \
    "collections", id_list)

// The column of each field in a row built from TEXTURE_SELECT: TextureColumn::title is 2.
enum class TextureColumn : int {
#define SOLVANE_TEXTURE_COLUMN(member, sql, key, read) member,
  SOLVANE_TEXTURE_FIELDS(SOLVANE_TEXTURE_COLUMN)
#undef SOLVANE_TEXTURE_COLUMN
      count
};
inline constexpr int column_of(TextureColumn c) { return static_cast<int>(c); }

// The one query text that reads texture rows; always followed by one of the two suffixes.
extern const std::string_view TEXTURE_SELECT;
// The same columns with the tags and collection ids left NULL (for a caller that joins them
// itself), FROM textures t.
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
