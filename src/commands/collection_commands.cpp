#include "commands/collection_commands.h"

#include "commands/text_limits.h"
#include "json/json_writer.h"
#include "names/unicode_text.h"
#include "platform/files.h"

namespace solvane {
namespace {

constexpr std::string_view NAME_TAKEN = "A collection with that name already exists";
constexpr std::string_view INSERT_MEMBER =
    "INSERT OR IGNORE INTO collection_textures(collection_id, texture_id, added_at) VALUES (?1, ?2, ?3)";

// A taken name is the only failure that the fixed message describes; others keep SQLite's text.
[[noreturn]] void rethrow_name_failure(const db::DbError& e) {
  if (e.code == SQLITE_CONSTRAINT_UNIQUE) throw Failure(std::string(NAME_TAKEN));
  throw e;
}

void insert_members(db::Connection& conn, std::int64_t collection_id, const std::vector<std::int64_t>& ids) {
  db::Statement stmt = conn.prepare(INSERT_MEMBER);
  for (const auto id : ids) {
    stmt.reset();
    stmt.bind(1, collection_id).bind(2, id).bind(3, static_cast<std::int64_t>(unix_now())).run();
  }
}

}  // namespace

Reply list_collections(const Invocation&, AppState& state) {
  json::Writer w;
  w.begin_array();
  {
    auto conn = state.db->lock();
    db::Statement stmt = conn->prepare(
        "SELECT c.id, c.name, (SELECT count(*) FROM collection_textures ct WHERE ct.collection_id = c.id)\n"
        "         FROM collections c ORDER BY c.name COLLATE NOCASE");
    while (stmt.step()) {
      const std::int64_t id = stmt.get_i64(0);
      const std::string name = stmt.get_text(1);
      const std::int64_t count = stmt.get_i64(2);
      w.begin_object().key("id").value(id).key("name").value(name).key("count").value(count).end_object();
    }
  }
  w.end_array();
  return Reply::json(w.take());
}

Reply create_collection(const Invocation& inv, AppState& state) {
  const std::string name(trim_white_space(take(read_text_arg(inv, "name", NAME_LIMIT))));
  const auto ids = take(read_ids_arg(inv, "ids"));
  if (name.empty()) throw Failure("Name required");
  std::int64_t id = 0;
  {
    auto conn = state.db->lock();
    in_one_transaction(*conn, [&] {
      try {
        conn->prepare("INSERT INTO collections(name, created_at) VALUES (?1, ?2)")
            .bind(1, name)
            .bind(2, static_cast<std::int64_t>(unix_now()))
            .run();
      } catch (const db::DbError& e) {
        rethrow_name_failure(e);
      }
      id = conn->last_insert_rowid();
      insert_members(*conn, id, ids);
    });
  }
  mark_dirty(state.dirty_ids, ids);
  return Reply::json(std::to_string(id));
}

Reply rename_collection(const Invocation& inv, AppState& state) {
  const std::int64_t id = take(read_i64_arg(inv, "id"));
  const std::string name(trim_white_space(take(read_text_arg(inv, "name", NAME_LIMIT))));
  auto conn = state.db->lock();
  try {
    conn->prepare("UPDATE collections SET name = ?2 WHERE id = ?1").bind(1, id).bind(2, name).run();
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
    db::Statement query = conn->prepare("SELECT texture_id FROM collection_textures WHERE collection_id = ?1");
    query.bind(1, id);
    bool more = query.step();  // a failure to start the query ends the command
    try {
      for (; more; more = query.step()) {
        try {
          members.push_back(query.get_i64(0));
        } catch (const db::DbError&) {
          // a member id that is not an integer is left out
        }
      }
    } catch (const db::DbError&) {
      // a failure while stepping ends the list
    }
    conn->prepare("DELETE FROM collections WHERE id = ?1").bind(1, id).run();
  }
  mark_dirty(state.dirty_ids, members);
  json::Writer w;
  w.value(members);
  return Reply::json(w.take());
}

Reply add_to_collection(const Invocation& inv, AppState& state) {
  const std::int64_t collection_id = take(read_i64_arg(inv, "collectionId"));
  const auto ids = take(read_ids_arg(inv, "ids"));
  {
    auto conn = state.db->lock();
    in_one_transaction(*conn, [&] { insert_members(*conn, collection_id, ids); });
  }
  mark_dirty(state.dirty_ids, ids);
  return Reply::null();
}

Reply remove_from_collection(const Invocation& inv, AppState& state) {
  const std::int64_t collection_id = take(read_i64_arg(inv, "collectionId"));
  const auto ids = take(read_ids_arg(inv, "ids"));
  {
    auto conn = state.db->lock();
    in_one_transaction(*conn, [&] {
      db::Statement stmt = conn->prepare(
          "DELETE FROM collection_textures WHERE collection_id = ?1 AND texture_id = ?2");
      for (const auto id : ids) {
        stmt.reset();
        stmt.bind(1, collection_id).bind(2, id).run();
      }
    });
  }
  mark_dirty(state.dirty_ids, ids);
  return Reply::null();
}

}  // namespace solvane
