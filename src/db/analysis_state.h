#pragma once
// The analysis state of textures as commands set it.
#include <cstdint>
#include <vector>

#include "db/sqlite.h"

namespace solvane::db {

// The textures wait for an analysis again. Throws DbError.
void mark_analysis_pending(Connection& conn, const std::vector<std::int64_t>& ids);

}  // namespace solvane::db
