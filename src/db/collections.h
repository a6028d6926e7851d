#pragma once
// The collections and their members. Each call runs in the caller's transaction, if any.
#include <cstdint>
#include <string>
#include <vector>

#include "db/sqlite.h"

namespace solvane::db {

struct CollectionCount {
  std::int64_t id = 0;
  std::string name;
  std::int64_t count = 0;  // its members
};

// Every collection by name, case aside. Throws DbError.
std::vector<CollectionCount> list_collections(Connection& conn);
// A new empty collection; its id. A taken name throws DbError (SQLITE_CONSTRAINT_UNIQUE).
std::int64_t insert_collection(Connection& conn, const std::string& name, std::int64_t created_at);
void rename_collection(Connection& conn, std::int64_t id, const std::string& name);
// The texture ids of a collection's members. A member id that is not an integer is left out,
// and a failure while reading ends the list. Throws DbError when the query cannot start.
std::vector<std::int64_t> collection_members(Connection& conn, std::int64_t id);
void delete_collection(Connection& conn, std::int64_t id);
// Adds the textures one insert per id, in order, each added now (those already in it are kept
// as they are, their time included); an id without a texture ends the list with its failure.
// Throws DbError.
void add_collection_members(Connection& conn, std::int64_t id, const std::vector<std::int64_t>& ids);
void remove_collection_members(Connection& conn, std::int64_t id, const std::vector<std::int64_t>& ids);

}  // namespace solvane::db
