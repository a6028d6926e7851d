#pragma once
// One statement run for each id of a list: prepared once, then bound and run per id in the
// list's order, repeats included.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "db/sqlite.h"

namespace solvane::db {

// Binds the parameters of one run: the id and its place in the list.
using BindId = std::function<void(Statement&, std::int64_t id, std::size_t index)>;

// Runs `sql` once for each id of `ids`, in order. After each run `written` is raised to the
// number of ids, from the front of the list, whose statement has run (it is never lowered, so
// one count serves several runs over the same list): after a failure it tells which rows were
// written before it. The first failure is thrown (DbError).
void run_per_id(Connection& conn, std::string_view sql, const std::vector<std::int64_t>& ids, const BindId& bind,
                std::size_t& written);
void run_per_id(Connection& conn, std::string_view sql, const std::vector<std::int64_t>& ids, const BindId& bind);

}  // namespace solvane::db
