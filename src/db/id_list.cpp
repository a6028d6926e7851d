#include "db/id_list.h"

#include <charconv>

namespace solvane::db {

std::string ids_json(const std::vector<std::int64_t>& ids) {
  std::string out;
  out.reserve(2 + ids.size() * 8);
  out.push_back('[');
  char buf[24];
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i) out.push_back(',');
    out.append(buf, std::to_chars(buf, buf + sizeof buf, ids[i]).ptr);
  }
  out.push_back(']');
  return out;
}

namespace {

void run_once(Connection& conn, std::string_view sql, const std::string& list, std::int64_t offset,
              const std::function<void(Statement&)>& bind) {
  Statement stmt = conn.prepare(sql);
  stmt.bind(1, list);
  if (sqlite3_bind_parameter_count(stmt.raw()) >= 2) stmt.bind(2, offset);
  if (bind) bind(stmt);
  stmt.run();
}

}  // namespace

void run_over_ids(Connection& conn, std::string_view sql, const std::vector<std::int64_t>& ids,
                  const std::function<void(Statement&)>& bind) {
  if (ids.empty()) return;
  try {
    run_once(conn, sql, ids_json(ids), 0, bind);
    return;
  } catch (const DbError& e) {
    // A failing statement leaves the transaction as it was before it, unless SQLite has rolled
    // the whole transaction back (a full disk) or the file is damaged: then the failure stands.
    if (!conn.in_transaction() || is_damage_code(e.code)) throw;
  }
  for (size_t i = 0; i < ids.size(); ++i) run_once(conn, sql, ids_json({ids[i]}), static_cast<std::int64_t>(i), bind);
}

void run_per_id(Connection& conn, std::string_view sql, const std::vector<std::int64_t>& ids,
                const std::function<void(Statement&)>& bind) {
  Statement stmt = conn.prepare(sql);
  for (const auto id : ids) {
    stmt.reset();
    stmt.bind(1, id);
    if (bind) bind(stmt);
    stmt.run();
  }
}

}  // namespace solvane::db
