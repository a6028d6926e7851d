/*
 * Stores collections and their membership rows in collection_textures. The member changes for many
 * ids go through run_per_id with one statement per texture id; the other calls each prepare and
 * run a single statement.
 */
#include "db/collections.h"

#include "db/per_id.h"
#include "platform/files.h"

namespace solvane::db {

std::vector<CollectionCount> list_collections(Connection& conn) {
  std::vector<CollectionCount> out;
  // The count comes from a correlated subquery, so an empty collection is listed with 0 rather
  // than dropped as an inner join would drop it.
  Statement stmt = conn.prepare(
      "SELECT c.id, c.name, (SELECT count(*) FROM collection_textures ct WHERE ct.collection_id = c.id)\n"
      "         FROM collections c ORDER BY c.name COLLATE NOCASE");
  // Rows come ordered by name regardless of case, so "bricks" sorts before "Concrete".
  while (stmt.step()) {
    CollectionCount c;
    c.id = stmt.get_i64(0);
    c.name = stmt.get_text(1);
    c.count = stmt.get_i64(2);
    out.push_back(std::move(c));
  }
  return out;
}

std::int64_t insert_collection(Connection& conn, const std::string& name, std::int64_t created_at) {
  conn.prepare("INSERT INTO collections(name, created_at) VALUES (?1, ?2)").bind(1, name).bind(2, created_at).run();
  // The id is read right after the insert on the same connection; another insert on it in between
  // would change the value.
  return conn.last_insert_rowid();
}

void rename_collection(Connection& conn, std::int64_t id, const std::string& name) {
  conn.prepare("UPDATE collections SET name = ?2 WHERE id = ?1").bind(1, id).bind(2, name).run();
}

std::vector<std::int64_t> collection_members(Connection& conn, std::int64_t id) {
  std::vector<std::int64_t> members;
  Statement query = conn.prepare("SELECT texture_id FROM collection_textures WHERE collection_id = ?1");
  query.bind(1, id);
  bool more = query.step();  // a failure to start the query is thrown
  try {
    for (; more; more = query.step()) {
      try {
        members.push_back(query.get_i64(0));
      } catch (const DbError&) {
        // a member id that is not an integer is left out
      }
    }
  } catch (const DbError&) {
    // a failure while stepping ends the list
  }
  return members;
}

void delete_collection(Connection& conn, std::int64_t id) {
  conn.prepare("DELETE FROM collections WHERE id = ?1").bind(1, id).run();
}

void add_collection_members(Connection& conn, std::int64_t id, const std::vector<std::int64_t>& ids) {
  run_per_id(conn, "INSERT OR IGNORE INTO collection_textures(collection_id, texture_id, added_at) VALUES (?1, ?2, ?3)",
             ids, [&](Statement& s, std::int64_t texture_id, std::size_t) {
               // unix_now is read for each id, so members added in one call may get times a second
               // apart.
               s.bind(1, id).bind(2, texture_id).bind(3, static_cast<std::int64_t>(unix_now()));
             });
}

void remove_collection_members(Connection& conn, std::int64_t id, const std::vector<std::int64_t>& ids) {
  // An id that is not a member deletes nothing and is not an error.
  run_per_id(conn, "DELETE FROM collection_textures WHERE collection_id = ?1 AND texture_id = ?2", ids,
             [&](Statement& s, std::int64_t texture_id, std::size_t) { s.bind(1, id).bind(2, texture_id); });
}

}  // namespace solvane::db
