/*
 * Prepares the statement once and reuses it for each id, resetting it before every bind and run.
 */
#include "db/per_id.h"

namespace solvane::db {

void run_per_id(Connection& conn, std::string_view sql, const std::vector<std::int64_t>& ids, const BindId& bind) {
  if (ids.empty()) return;
  Statement stmt = conn.prepare(sql);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    stmt.reset();
    bind(stmt, ids[i], i);
    stmt.run();
  }
}

}  // namespace solvane::db
