/*
 * Handles the collection commands: listing, creating, renaming, deleting, and adding or removing
 * members. Queries hold the database lock only while they run. Membership writes go through
 * write_and_mark with the affected texture ids, while delete marks its former members dirty itself
 * and returns their ids. A uniqueness failure from SQLite becomes one fixed message.
 */
#include "commands/collection_commands.h"

#include "commands/text_limits.h"
#include "db/collections.h"
#include "json/json_writer.h"
#include "names/unicode_text.h"
#include "platform/files.h"

namespace solvane {
namespace {

constexpr std::string_view NAME_TAKEN = "A collection with that name already exists";

// A taken name is the only failure that the fixed message describes; others keep SQLite's text.
[[noreturn]] void rethrow_name_failure(const db::DbError& e) {
  // Only the unique-constraint code is translated. Every other DbError, including other constraint
  // kinds, is rethrown with SQLite's text.
  if (e.code == SQLITE_CONSTRAINT_UNIQUE) throw Failure(std::string(NAME_TAKEN));
  throw e;
}

}  // namespace

Reply list_collections(const Invocation&, AppState& state) {
  json::Writer w;
  w.begin_array();
  std::vector<db::CollectionCount> collections;
  {
    auto conn = state.db->lock();
    collections = db::list_collections(*conn);
  }
  for (const auto& c : collections)
    w.begin_object().key("id").value(c.id).key("name").value(c.name).key("count").value(c.count).end_object();
  w.end_array();
  return Reply::json(w.take());
}

Reply create_collection(const Invocation& inv, AppState& state) {
  const std::string name = take(read_trimmed_text_arg(inv, "name", NAME_LIMIT));
  const auto ids = take(read_ids_arg(inv, "ids"));
  // The name is trimmed first, so a name of only white space is refused here too. A bad ids
  // argument is reported before this check.
  if (name.empty()) throw Failure("Name required");
  std::int64_t id = 0;
  write_and_mark(state, ids, [&](db::Connection& conn) {
    try {
      // The collection row is inserted before its members are added, inside the same
      // write_and_mark callback. A failed insert leaves the callback before any member is added.
      id = db::insert_collection(conn, name, static_cast<std::int64_t>(unix_now()));
    } catch (const db::DbError& e) {
      rethrow_name_failure(e);
    }
    db::add_collection_members(conn, id, ids);
  });
  return Reply::json(std::to_string(id));
}

Reply rename_collection(const Invocation& inv, AppState& state) {
  const std::int64_t id = take(read_i64_arg(inv, "id"));
  const std::string name = take(read_trimmed_text_arg(inv, "name", NAME_LIMIT));
  // Renaming changes no membership, so no ids are marked and the connection is locked directly.
  auto conn = state.db->lock();
  try {
    db::rename_collection(*conn, id, name);
  } catch (const db::DbError& e) {
    rethrow_name_failure(e);
  }
  return Reply::null();
}

Reply delete_collection(const Invocation& inv, AppState& state) {
  const std::int64_t id = take(read_i64_arg(inv, "id"));
  std::vector<std::int64_t> members;
  {
    auto conn = state.db->lock();
    // The members are read under the same lock as the delete, so the list holds exactly those
    // removed with it.
    members = db::collection_members(*conn, id);
    db::delete_collection(*conn, id);
  }
  // Marking happens after the lock is released. The reply is the JSON array of the former member
  // ids.
  mark_dirty(state.dirty_ids, members);
  json::Writer w;
  w.value(members);
  return Reply::json(w.take());
}

Reply add_to_collection(const Invocation& inv, AppState& state) {
  const std::int64_t collection_id = take(read_i64_arg(inv, "collectionId"));
  const auto ids = take(read_ids_arg(inv, "ids"));
  write_and_mark(state, ids, [&](db::Connection& conn) { db::add_collection_members(conn, collection_id, ids); });
  return Reply::null();
}

Reply remove_from_collection(const Invocation& inv, AppState& state) {
  const std::int64_t collection_id = take(read_i64_arg(inv, "collectionId"));
  const auto ids = take(read_ids_arg(inv, "ids"));
  // Removing marks the given ids dirty just as adding does, through write_and_mark.
  write_and_mark(state, ids, [&](db::Connection& conn) { db::remove_collection_members(conn, collection_id, ids); });
  return Reply::null();
}

}  // namespace solvane
