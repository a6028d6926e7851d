#pragma once
// The queries of an import: records found by contents or by path, new records and their tags.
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
  std::int64_t file_size = 0;
  std::optional<std::int64_t> mtime;
};
std::optional<HashedTexture> find_texture_by_hash(Connection& conn, const std::string& hash);

// Points the record at `path` with the size and time of the file there, only while its path
// and missing flag are still `row`'s (the lock is let go while the file at its old path is
// hashed). Whether it did.
bool relink_texture_if_unchanged(Connection& conn, const HashedTexture& row, const std::string& path,
                                 std::int64_t file_size, std::optional<std::int64_t> mtime);
// Marks missing every other present record at `path` (the contents there belong to `keep`),
// appending their ids to `displaced`.
void displace_textures_at(Connection& conn, const std::string& path, std::int64_t keep,
                          std::vector<std::int64_t>& displaced);
// Keeps the new size and time of a record's file found to hold its contents still, while the
// record is at `path`.
void restamp_texture(Connection& conn, std::int64_t id, const std::string& path, std::int64_t file_size,
                     std::optional<std::int64_t> mtime);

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
