/*
 * Implements the kit commands: listing, creating, patching, replacing members, deleting,
 * duplicating, and previewing an export file name. Each body reads its arguments through take
 * before it locks the database, so an argument error writes nothing. Writes of more than one
 * statement run inside in_one_transaction or a db::Transaction. A blank name falls back to
 * "Untitled Kit", and a blank file name template falls back to DEFAULT_FILE_NAME_TEMPLATE.
 */
#include "commands/kit_commands.h"

#include "commands/text_limits.h"
#include "db/kit.h"
#include "export/file_name_template.h"
#include "json/json_writer.h"
#include "names/unicode_text.h"
#include "platform/files.h"

namespace solvane {
namespace {

constexpr std::string_view UNTITLED_KIT = "Untitled Kit";

// unix_now cast to a signed 64-bit value, which is the time passed to each kit write.
std::int64_t now() { return static_cast<std::int64_t>(unix_now()); }

struct KitColumn {
  std::string_view column;
  std::string value;
};

// The column a patch key writes and the value it stores; other keys write nothing. A stored text
// over its limit is refused (throws Failure).
std::optional<KitColumn> kit_patch_column(const std::string& key, const nlohmann::json& value) {
  // Any value that is not a string, null included, is treated as no text.
  const std::string* text = value.is_string() ? &value.get_ref<const std::string&>() : nullptr;
  if (key == "name") {
    // A name that is blank after trimming, or not a string, becomes "Untitled Kit"; any other name
    // is stored trimmed and limited to NAME_LIMIT.
    const std::string_view name = text ? trim_white_space(*text) : std::string_view();
    return KitColumn{"name", name.empty() ? std::string(UNTITLED_KIT) : limited(name, NAME_LIMIT)};
  }
  // The description is stored untrimmed, and a value that is not a string clears it to an empty
  // string.
  if (key == "description") return KitColumn{"description", text ? limited(*text, DESCRIPTION_LIMIT) : std::string()};
  if (key == "filenameTemplate") {
    // Blankness is judged after trimming, but a template that is not blank is stored untrimmed,
    // e.g. " x " is stored as " x ".
    const bool blank = !text || trim_white_space(*text).empty();
    return KitColumn{"filename_template",
                     blank ? std::string(DEFAULT_FILE_NAME_TEMPLATE) : limited(*text, FILE_NAME_TEMPLATE_LIMIT)};
  }
  // Unknown patch keys are skipped rather than refused.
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
  std::string name = take(read_trimmed_text_arg(inv, "name", NAME_LIMIT));
  // An empty name falls back to the same default that a patch uses.
  if (name.empty()) name = UNTITLED_KIT;
  const auto ids = take(read_ids_arg(inv, "ids"));
  auto conn = state.db->lock();
  std::int64_t kit_id = 0;
  // kit_id is assigned inside the work so that the reply can carry the id of the new row.
  in_one_transaction(*conn, [&] {
    kit_id = db::insert_kit(*conn, name, now());
    db::add_kit_members(*conn, kit_id, ids);
  });
  // The new id is sent as a bare JSON number.
  return Reply::json(std::to_string(kit_id));
}

Reply update_kit(const Invocation& inv, AppState& state) {
  const std::int64_t id = take(read_i64_arg(inv, "id"));
  const auto patch = take(read_patch_arg(inv, "patch"));
  // Every value is checked before anything is written.
  std::vector<KitColumn> updates;
  for (const auto& [key, value] : patch)
    if (auto update = kit_patch_column(key, value)) updates.push_back(std::move(*update));
  auto conn = state.db->lock();
  // A patch whose keys are all unknown still takes the lock and runs an empty transaction.
  in_one_transaction(*conn, [&] {
    // The column name comes from the fixed table above, never from the patch.
    for (const KitColumn& update : updates) db::set_kit_column(*conn, id, update.column, update.value, now());
  });
  return Reply::null();
}

Reply set_kit_textures(const Invocation& inv, AppState& state) {
  const std::int64_t id = take(read_i64_arg(inv, "id"));
  const auto ids = take(read_ids_arg(inv, "ids"));
  auto conn = state.db->lock();
  db::Transaction tx(*conn);  // rolled back unless committed
  // Unlike in_one_transaction, a failure here rolls everything back, so the old members stay.
  db::replace_kit_members(*conn, id, ids, now());
  tx.commit();
  return Reply::null();
}

Reply delete_kit(const Invocation& inv, AppState& state) {
  const std::int64_t id = take(read_i64_arg(inv, "id"));
  auto conn = state.db->lock();
  // No transaction is opened here.
  db::delete_kit(*conn, id);
  return Reply::null();
}

Reply duplicate_kit(const Invocation& inv, AppState& state) {
  const std::int64_t id = take(read_i64_arg(inv, "id"));
  auto conn = state.db->lock();
  // The lookup and the copy run under the same lock, so the copy is made from the kit just read.
  const auto kit = find_kit(*conn, id);
  if (!kit) throw Failure("Kit not found");
  std::int64_t copy_id = 0;
  in_one_transaction(*conn, [&] {
    // The copy's name is the source name plus " copy", e.g. "Walls" becomes "Walls copy".
    copy_id = db::insert_kit(*conn, kit->name + " copy", kit->description, kit->filename_template, now());
    db::insert_kit_members(*conn, copy_id, kit->texture_ids);
  });
  return Reply::json(std::to_string(copy_id));
}

Reply render_file_name(const Invocation& inv, AppState& state) {
  const std::string tmpl = take(read_text_arg(inv, "template"));
  const std::int64_t texture_id = take(read_i64_arg(inv, "textureId"));
  const std::uint64_t n = take(read_u64_arg(inv, "n"));
  const std::uint64_t total = take(read_u64_arg(inv, "total"));
  const std::string kit = take(read_text_arg(inv, "kit"));
  // No lock is held here; state.db itself is passed on.
  auto name = render_texture_file_name(state.db, tmpl, texture_id, n, total, kit);
  if (!name) throw Failure(std::move(name.error()));
  // The name is sent as a quoted JSON string.
  return Reply::json(json::quote(*name));
}

}  // namespace solvane
