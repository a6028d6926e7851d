#pragma once
// The look-ups the upkeep of the cached copies makes: which contents the library holds and
// where the copies of analysed textures are. All throw DbError.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "db/sqlite.h"

namespace solvane::db {

// Adds the hashes of up to `limit` textures after id `after`, in id order, to `hashes`; the
// last id read, nullopt when there was none.
std::optional<std::int64_t> add_hashes_after(Connection& conn, std::int64_t after, std::int64_t limit,
                                             std::unordered_set<std::string>& hashes);
// Whether a texture has these contents.
bool hash_in_library(Connection& conn, const std::string& hash);

// An analysed, present texture and the paths of its copies as stored.
struct StoredCopies {
  std::int64_t id = 0;
  std::optional<std::string> thumb, preview;
};
// Those of up to `limit` such textures after id `after`, in id order.
std::vector<StoredCopies> stored_copies_after(Connection& conn, std::int64_t after, std::int64_t limit);
// Those of such a texture with these contents.
std::optional<StoredCopies> stored_copies_of(Connection& conn, const std::string& hash);

}  // namespace solvane::db
