#include "commands/kit_commands.h"

#include <unordered_set>

#include "commands/text_limits.h"
#include "db/kit.h"
#include "export/file_name_template.h"
#include "json/json_writer.h"
#include "names/unicode_text.h"
#include "platform/files.h"

namespace solvane {
namespace {

constexpr std::string_view UNTITLED_KIT = "Untitled Kit";
constexpr std::string_view INSERT_MEMBER = "INSERT INTO kit_textures(kit_id, texture_id, position) VALUES (?1, ?2, ?3)";

std::int64_t now() { return static_cast<std::int64_t>(unix_now()); }

std::string kit_name(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  return std::string(trimmed.empty() ? UNTITLED_KIT : trimmed);
}

struct KitColumn {
  std::string_view column;
  std::string value;
};

// The column a patch key writes and the value it stores; other keys write nothing.
std::optional<KitColumn> kit_patch_column(const std::string& key, const nlohmann::json& value) {
  const std::string* text = value.is_string() ? &value.get_ref<const std::string&>() : nullptr;
  if (key == "name") return KitColumn{"name", kit_name(text ? *text : std::string_view())};
  if (key == "description") return KitColumn{"description", text ? *text : std::string()};
  if (key == "filenameTemplate") {
    const bool blank = !text || trim_white_space(*text).empty();
    return KitColumn{"filename_template", blank ? std::string(DEFAULT_FILE_NAME_TEMPLATE) : *text};
  }
  return std::nullopt;
}

}  // namespace

Reply list_kits(const Invocation&, AppState& state) {
  std::vector<Kit> kits;
  {
    auto conn = state.db->lock();
    kits = load_kits(*conn);
  }
  return Reply::json(kits_to_json(kits));
}

Reply create_kit(const Invocation& inv, AppState& state) {
  const std::string name = kit_name(take(read_text_arg(inv, "name", NAME_LIMIT)));
  const auto ids = take(read_ids_arg(inv, "ids"));
  auto conn = state.db->lock();
  std::int64_t kit_id = 0;
  in_one_transaction(*conn, [&] {
    conn->prepare("INSERT INTO kits(name, created_at, updated_at) VALUES (?1, ?2, ?2)")
        .bind(1, name)
        .bind(2, now())
        .run();
    kit_id = conn->last_insert_rowid();
    // The position is the index in the list: a repeat is ignored and leaves a gap.
    db::Statement member = conn->prepare(
        "INSERT OR IGNORE INTO kit_textures(kit_id, texture_id, position) VALUES (?1, ?2, ?3)");
    for (size_t i = 0; i < ids.size(); ++i) {
      member.reset();
      member.bind(1, kit_id).bind(2, ids[i]).bind(3, static_cast<std::int64_t>(i)).run();
    }
  });
  return Reply::json(std::to_string(kit_id));
}

Reply update_kit(const Invocation& inv, AppState& state) {
  const std::int64_t id = take(read_i64_arg(inv, "id"));
  const auto patch = take(read_patch_arg(
      inv, "patch",
      {{"name", NAME_LIMIT}, {"description", DESCRIPTION_LIMIT}, {"filenameTemplate", FILE_NAME_TEMPLATE_LIMIT}}));
  auto conn = state.db->lock();
  in_one_transaction(*conn, [&] {
    for (const auto& [key, value] : patch) {
      const auto update = kit_patch_column(key, value);
      if (!update) continue;
      // The column name comes from the fixed table above, never from the patch.
      const std::string sql = "UPDATE kits SET " + std::string(update->column) + " = ?2, updated_at = ?3 WHERE id = ?1";
      conn->prepare(sql).bind(1, id).bind(2, update->value).bind(3, now()).run();
    }
  });
  return Reply::null();
}

Reply set_kit_textures(const Invocation& inv, AppState& state) {
  const std::int64_t id = take(read_i64_arg(inv, "id"));
  const auto ids = take(read_ids_arg(inv, "ids"));
  auto conn = state.db->lock();
  db::Transaction tx(*conn);  // rolled back unless committed
  conn->prepare("DELETE FROM kit_textures WHERE kit_id = ?1").bind(1, id).run();
  db::Statement member = conn->prepare(INSERT_MEMBER);
  std::unordered_set<std::int64_t> seen;
  std::int64_t position = 0;
  for (const auto texture_id : ids) {
    if (!seen.insert(texture_id).second) continue;
    member.reset();
    member.bind(1, id).bind(2, texture_id).bind(3, position++).run();
  }
  conn->prepare("UPDATE kits SET updated_at = ?2 WHERE id = ?1").bind(1, id).bind(2, now()).run();
  tx.commit();
  return Reply::null();
}

Reply delete_kit(const Invocation& inv, AppState& state) {
  const std::int64_t id = take(read_i64_arg(inv, "id"));
  auto conn = state.db->lock();
  conn->prepare("DELETE FROM kits WHERE id = ?1").bind(1, id).run();
  return Reply::null();
}

Reply duplicate_kit(const Invocation& inv, AppState& state) {
  const std::int64_t id = take(read_i64_arg(inv, "id"));
  auto conn = state.db->lock();
  const auto kit = find_kit(*conn, id);
  if (!kit) throw Failure("Kit not found");
  std::int64_t copy_id = 0;
  in_one_transaction(*conn, [&] {
    conn->prepare(
            "INSERT INTO kits(name, description, filename_template, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4)")
        .bind(1, kit->name + " copy")
        .bind(2, kit->description)
        .bind(3, kit->filename_template)
        .bind(4, now())
        .run();
    copy_id = conn->last_insert_rowid();
    db::Statement member = conn->prepare(INSERT_MEMBER);
    for (size_t i = 0; i < kit->texture_ids.size(); ++i) {
      member.reset();
      member.bind(1, copy_id).bind(2, kit->texture_ids[i]).bind(3, static_cast<std::int64_t>(i)).run();
    }
  });
  return Reply::json(std::to_string(copy_id));
}

Reply render_file_name(const Invocation& inv, AppState& state) {
  const std::string tmpl = take(read_text_arg(inv, "template"));
  const std::int64_t texture_id = take(read_i64_arg(inv, "textureId"));
  const std::uint64_t n = take(read_u64_arg(inv, "n"));
  const std::uint64_t total = take(read_u64_arg(inv, "total"));
  const std::string kit = take(read_text_arg(inv, "kit"));
  auto name = render_texture_file_name(state.db, tmpl, texture_id, n, total, kit);
  if (!name) throw Failure(std::move(name.error()));
  return Reply::json(json::quote(*name));
}

}  // namespace solvane
