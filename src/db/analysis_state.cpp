#include "db/analysis_state.h"

#include "db/id_list.h"

namespace solvane::db {

void mark_analysis_pending(Connection& conn, const std::vector<std::int64_t>& ids) {
  run_per_id(conn, "UPDATE textures SET analysis_state = 'pending' WHERE id = ?1", ids);
}

}  // namespace solvane::db
