#include "db/kit.h"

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
  std::vector<Kit> kits;
  {
    db::Statement all = conn.prepare(
        "SELECT id, name, description, filename_template, created_at, updated_at FROM kits ORDER BY updated_at DESC");
    while (all.step()) kits.push_back(kit_from_row(all));
  }
  db::Statement members = conn.prepare("SELECT texture_id FROM kit_textures WHERE kit_id = ?1 ORDER BY position");
  for (Kit& k : kits) {
    members.reset();
    members.bind(1, k.id);
    while (members.step()) k.texture_ids.push_back(members.get_i64(0));
  }
  return kits;
}

std::optional<Kit> find_kit(db::Connection& conn, std::int64_t id) {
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

}  // namespace solvane
