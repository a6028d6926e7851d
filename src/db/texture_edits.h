#pragma once
// The writes to textures and their tags that commands make. Each runs in the caller's
// transaction, if any; all throw db::DbError. Those over a list of ids run one statement per id
// in order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"

namespace solvane::db {

// The fields a patch of textures may write; the blend and the category are marked as the user's.
enum class TextureEdit { title, notes, blend, rating, category };

// Writes the field of every texture of `ids`: `integer` when given, else `text` (NULL when unset).
void edit_textures(Connection& conn, const std::vector<std::int64_t>& ids, TextureEdit edit,
                   const std::optional<std::string>& text, std::optional<std::int64_t> integer);

// Gives each texture the tag as the user's (a tag it had already becomes the user's); an id
// without a texture ends the list with its failure.
void add_user_tag(Connection& conn, const std::vector<std::int64_t>& ids, const std::string& tag);
void remove_tag(Connection& conn, const std::vector<std::int64_t>& ids, const std::string& tag);
// Whether any texture has the tag.
bool tag_in_use(Connection& conn, const std::string& tag);

// The texture's file is at `path` and no longer missing.
void relink_texture(Connection& conn, std::int64_t id, const std::string& path);

struct RemovedRows {
  std::vector<std::optional<std::string>> cached;  // thumbnail and preview of each removed row
  std::optional<DbError> failure;                  // the row deletion that ended the list
};
// Deletes the textures in `order` (their tags, memberships and kit places go with them) up to
// the first deletion that fails, one by one so that exactly the ones before it are gone.
RemovedRows remove_texture_rows(Connection& conn, const std::vector<std::int64_t>& order);

}  // namespace solvane::db
