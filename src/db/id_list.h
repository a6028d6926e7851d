#pragma once
// A list of ids handed to one statement instead of one statement per id: the list is bound as
// a JSON array text and read in SQL as json_each(?1), `value` the id and `key` its place.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"

namespace solvane::db {

// "[1,2,3]"
std::string ids_json(const std::vector<std::int64_t>& ids);

// Runs `sql` over all the ids at once, inside the caller's transaction, with the outcome of one
// run per id in list order: when the statement fails (SQLite undoes a failing statement's
// changes) it runs again id by id, so that the rows of the ids before the failing one are
// written and that id's failure is thrown. In `sql`, ?1 is the list and `key + ?2` an id's
// place in the whole list (when ?2 is used); `bind` binds the parameters from ?3 on. Throws
// DbError.
void run_over_ids(Connection& conn, std::string_view sql, const std::vector<std::int64_t>& ids,
                  const std::function<void(Statement&)>& bind = {});

// Runs `sql` once per id, in order, with ?1 the id; `bind` binds the parameters from ?2 on. The
// first failure is thrown. For an UPDATE of textures by id this is the faster form: over 3,000
// ids of a library of 50,000, the same UPDATE over the list at once took about 1.5 times as long.
void run_per_id(Connection& conn, std::string_view sql, const std::vector<std::int64_t>& ids,
                const std::function<void(Statement&)>& bind = {});

}  // namespace solvane::db
