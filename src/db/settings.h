#pragma once
// The settings table: text keys and text values.
#include <string>
#include <utility>
#include <vector>

#include "db/sqlite.h"

namespace solvane::db {

// Every row whose key and value are both UTF-8 texts, in table order. A failure while reading
// ends the rows; those read so far are given. Throws DbError when the query cannot start.
std::vector<std::pair<std::string, std::string>> read_settings(Connection& conn);
// Sets or replaces one setting. Throws DbError.
void write_setting(Connection& conn, const std::string& key, const std::string& value);

}  // namespace solvane::db
