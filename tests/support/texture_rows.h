#pragma once
// Texture rows for tests and benchmarks: every column of the textures table with a default, so
// that a fixture names only what it is about.
#include <cstdint>
#include <optional>
#include <string>

#include "db/sqlite.h"

namespace solvane::testing {

struct NewTextureRow {
  std::optional<std::int64_t> id;  // unset: the next rowid
  std::string path = "/p/texture.png";
  std::string hash;  // empty: one no other row of this process has
  std::string title = "T";
  std::string file_name = "f";
  std::string format = "PNG";
  std::optional<std::int64_t> width, height, bit_depth, channels;
  std::int64_t has_alpha = 0;
  std::int64_t file_size = 1;
  std::optional<std::int64_t> mtime;
  std::int64_t imported_at = 1;
  std::string analysis_state = "pending";
  std::optional<std::string> analysis_error, category, category_source, tone, blend, blend_source;
  std::optional<double> brightness, contrast, saturation;
  std::optional<std::int64_t> mono;
  std::optional<std::string> palette;
  std::optional<double> seamless;
  std::optional<std::string> thumb, preview;
  std::int64_t rating = 0;
  std::string notes;
  std::int64_t missing = 0;
};

// One prepared INSERT for many rows. Throws db::DbError.
class TextureInserter {
 public:
  explicit TextureInserter(db::Connection& conn);
  // Inserts the row and returns its id.
  std::int64_t operator()(const NewTextureRow& row);

 private:
  db::Connection& conn_;
  db::Statement stmt_;
};

// Inserts one row and returns its id. Throws db::DbError.
std::int64_t insert_texture(db::Connection& conn, const NewTextureRow& row);

}  // namespace solvane::testing
