#include "db/per_id.h"

#include <algorithm>

namespace solvane::db {

void run_per_id(Connection& conn, std::string_view sql, const std::vector<std::int64_t>& ids, const BindId& bind,
                std::size_t& written) {
  if (ids.empty()) return;
  Statement stmt = conn.prepare(sql);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    stmt.reset();
    bind(stmt, ids[i], i);
    stmt.run();
    written = std::max(written, i + 1);
  }
}

void run_per_id(Connection& conn, std::string_view sql, const std::vector<std::int64_t>& ids, const BindId& bind) {
  std::size_t written = 0;
  run_per_id(conn, sql, ids, bind, written);
}

}  // namespace solvane::db
