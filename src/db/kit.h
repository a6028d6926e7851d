#pragma once
// The kit record (an ordered selection of textures), its loader and its writes. Each write runs
// in the caller's transaction, if any; all throw db::DbError.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"

namespace solvane {

struct Kit {
  std::int64_t id = 0;
  std::string name;
  std::string description;
  std::string filename_template;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  std::vector<std::int64_t> texture_ids;
};

// Maps one row of the kit query (six columns); texture_ids stays empty. Throws db::DbError.
Kit kit_from_row(const db::Statement& row);
// Every kit, most recently updated first, with its members in position order. The caller
// holds the database lock. Throws db::DbError.
std::vector<Kit> load_kits(db::Connection& conn);
// The kit with that id, or nullopt. Throws db::DbError.
std::optional<Kit> find_kit(db::Connection& conn, std::int64_t id);
// Compact JSON array of the kits, keys in field order.
std::string kits_to_json(const std::vector<Kit>& kits);

namespace db {

// A new kit with the name and the defaults; its id.
std::int64_t insert_kit(Connection& conn, const std::string& name, std::int64_t now);
// A new kit with the name, description and template given; its id.
std::int64_t insert_kit(Connection& conn, const std::string& name, const std::string& description,
                        const std::string& filename_template, std::int64_t now);
// Adds the textures at their places in the list, one insert per id: a texture already in the
// kit is left where it is (its place stays a gap), and an id without a texture ends the list
// with its failure.
void add_kit_members(Connection& conn, std::int64_t kit_id, const std::vector<std::int64_t>& ids);
// The textures, none of them in the kit yet and none repeated, become its members at places
// 0, 1, 2 … in list order.
void insert_kit_members(Connection& conn, std::int64_t kit_id, const std::vector<std::int64_t>& ids);
// Writes one of the kit's text columns ("name", "description" or "filename_template") and its
// update time.
void set_kit_column(Connection& conn, std::int64_t kit_id, std::string_view column, const std::string& value,
                    std::int64_t now);
// The kit's members become the ids (without repeats), in order, and its update time `now`.
void replace_kit_members(Connection& conn, std::int64_t kit_id, const std::vector<std::int64_t>& ids, std::int64_t now);
void delete_kit(Connection& conn, std::int64_t kit_id);

}  // namespace db
}  // namespace solvane
