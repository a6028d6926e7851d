#pragma once
// The kit record (an ordered selection of textures) and its loader.
#include <cstdint>
#include <optional>
#include <string>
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

}  // namespace solvane
