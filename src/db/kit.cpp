/*
 * Maps kit rows to Kit records and JSON, and writes kits and their members through prepared
 * statements. load_kits reads every kit in one joined query and groups consecutive rows by kit id;
 * find_kit searches that full load. Member inserts go through run_per_id, with each id's list
 * index as its position. replace_kit_members deletes the old members, drops repeats and reinserts
 * before setting the update time.
 */
#include "db/kit.h"

#include <unordered_set>

#include "db/per_id.h"
#include "json/json_writer.h"

namespace solvane {

Kit kit_from_row(const db::Statement& row) {
  Kit k;
  k.id = row.get_i64(0);
  k.name = row.get_text(1);
  k.description = row.get_text(2);
  k.filename_template = row.get_text(3);
  k.created_at = row.get_i64(4);
  k.updated_at = row.get_i64(5);
  return k;
}

std::vector<Kit> load_kits(db::Connection& conn) {
  // One read of every kit with its members in order; a kit without members has one row with a
  // NULL member.
  std::vector<Kit> kits;
  db::Statement rows = conn.prepare(
      "SELECT k.id, k.name, k.description, k.filename_template, k.created_at, k.updated_at, m.texture_id"
      " FROM kits k LEFT JOIN kit_textures m ON m.kit_id = k.id"
      " ORDER BY k.updated_at DESC, k.id, m.position");
  while (rows.step()) {
    // The ordering keeps all rows of one kit together, so a new kit starts wherever the id
    // changes. Kit 5 with members 9 and 3 gives two rows: the first creates the Kit, and both add
    // a member.
    if (kits.empty() || kits.back().id != rows.get_i64(0)) kits.push_back(kit_from_row(rows));
    if (const auto member = rows.get_opt_i64(6)) kits.back().texture_ids.push_back(*member);
  }
  return kits;
}

std::optional<Kit> find_kit(db::Connection& conn, std::int64_t id) {
  // Reads every kit and member, then keeps the match, so the cost follows the whole set of kits,
  // not one kit.
  for (Kit& k : load_kits(conn))
    if (k.id == id) return std::move(k);
  return std::nullopt;
}

std::string kits_to_json(const std::vector<Kit>& kits) {
  json::Writer w;
  w.begin_array();
  for (const Kit& k : kits) {
    w.begin_object();
    w.key("id").value(k.id);
    w.key("name").value(k.name);
    w.key("description").value(k.description);
    w.key("filenameTemplate").value(k.filename_template);
    w.key("createdAt").value(k.created_at);
    w.key("updatedAt").value(k.updated_at);
    w.key("textureIds").value(k.texture_ids);
    w.end_object();
  }
  w.end_array();
  return w.take();
}

namespace db {

std::int64_t insert_kit(Connection& conn, const std::string& name, std::int64_t now) {
  conn.prepare("INSERT INTO kits(name, created_at, updated_at) VALUES (?1, ?2, ?2)").bind(1, name).bind(2, now).run();
  return conn.last_insert_rowid();
}

std::int64_t insert_kit(Connection& conn, const std::string& name, const std::string& description,
                        const std::string& filename_template, std::int64_t now) {
  conn.prepare(
          "INSERT INTO kits(name, description, filename_template, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4)")
      .bind(1, name)
      .bind(2, description)
      .bind(3, filename_template)
      .bind(4, now)
      .run();
  return conn.last_insert_rowid();
}

namespace {

// Runs one member insert per id, with ?1 the kit, ?2 the texture and ?3 its place in the list.
void insert_per_id(Connection& conn, std::string_view sql, std::int64_t kit_id, const std::vector<std::int64_t>& ids) {
  // Positions are the ids' indexes in the list: ids {7, 4} get positions 0 and 1.
  run_per_id(conn, sql, ids, [&](Statement& s, std::int64_t id, std::size_t index) {
    s.bind(1, kit_id).bind(2, id).bind(3, static_cast<std::int64_t>(index));
  });
}

}  // namespace

void add_kit_members(Connection& conn, std::int64_t kit_id, const std::vector<std::int64_t>& ids) {
  insert_per_id(conn, "INSERT OR IGNORE INTO kit_textures(kit_id, texture_id, position) VALUES (?1, ?2, ?3)", kit_id,
                ids);
}

void insert_kit_members(Connection& conn, std::int64_t kit_id, const std::vector<std::int64_t>& ids) {
  insert_per_id(conn, "INSERT INTO kit_textures(kit_id, texture_id, position) VALUES (?1, ?2, ?3)", kit_id, ids);
}

void set_kit_column(Connection& conn, std::int64_t kit_id, std::string_view column, const std::string& value,
                    std::int64_t now) {
  // A column name cannot be a bound parameter, so it is spliced into the SQL text. Only these
  // three names pass; anything else throws SQLITE_MISUSE before any statement is prepared.
  if (column != "name" && column != "description" && column != "filename_template")
    throw DbError(SQLITE_MISUSE, "No kit column " + std::string(column));
  const std::string sql = "UPDATE kits SET " + std::string(column) + " = ?2, updated_at = ?3 WHERE id = ?1";
  conn.prepare(sql).bind(1, kit_id).bind(2, value).bind(3, now).run();
}

void replace_kit_members(Connection& conn, std::int64_t kit_id, const std::vector<std::int64_t>& ids,
                         std::int64_t now) {
  // The old members go first, so the reinsert starts at position 0 without meeting a previous
  // member's (kit_id, texture_id) key.
  conn.prepare("DELETE FROM kit_textures WHERE kit_id = ?1").bind(1, kit_id).run();
  std::vector<std::int64_t> once;
  std::unordered_set<std::int64_t> seen;
  // Keeps the first occurrence of each id, so {4, 7, 4} becomes {4, 7}; a plain INSERT would fail
  // on the repeat because of the primary key.
  for (const auto id : ids)
    if (seen.insert(id).second) once.push_back(id);
  insert_kit_members(conn, kit_id, once);
  conn.prepare("UPDATE kits SET updated_at = ?2 WHERE id = ?1").bind(1, kit_id).bind(2, now).run();
}

void delete_kit(Connection& conn, std::int64_t kit_id) {
  // With foreign keys on, as open_library sets them, the kit's kit_textures rows go with it
  // through ON DELETE CASCADE.
  conn.prepare("DELETE FROM kits WHERE id = ?1").bind(1, kit_id).run();
}

}  // namespace db
}  // namespace solvane
