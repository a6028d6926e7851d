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

// Runs `sql` once for each id of `ids`, in order. The first failure is thrown (DbError); the
// runs before it stay applied.
void run_per_id(Connection& conn, std::string_view sql, const std::vector<std::int64_t>& ids, const BindId& bind);

}  // namespace solvane::db
