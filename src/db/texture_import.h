#pragma once
// The queries of an import: records found by contents, new records and their tags.
// All throw db::DbError.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"

namespace solvane::db {

// The record of some contents (by hash) as the import judges it.
struct HashedTexture {
  std::int64_t id = 0;
  std::string path;
  std::int64_t missing = 0;
};
std::optional<HashedTexture> find_texture_by_hash(Connection& conn, const std::string& hash);

struct ImportedTexture {
  std::string path;
  std::string hash;
  std::string title;
  std::string file_name;
  std::string format;
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
  std::int64_t file_size = 0;
  std::optional<std::int64_t> mtime;
  std::int64_t imported_at = 0;
  std::optional<std::string> category;  // taken from the file name when set
};
// Inserts the record; its id. Contents already held throw (SQLITE_CONSTRAINT).
std::int64_t insert_imported_texture(Connection& conn, const ImportedTexture& t);
// Gives the texture the tags as automatic ones (tags it has are kept as they are).
void add_auto_tags(Connection& conn, std::int64_t id, const std::vector<std::string>& tags);

}  // namespace solvane::db
