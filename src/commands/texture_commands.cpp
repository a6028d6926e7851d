#include "commands/texture_commands.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "commands/path_inside.h"
#include "commands/text_limits.h"
#include "db/analysis_state.h"
#include "db/missing_scan.h"
#include "db/texture.h"
#include "db/texture_edits.h"
#include "db/texture_list.h"
#include "json/json_writer.h"
#include "names/categories.h"
#include "names/unicode_text.h"
#include "platform/files.h"

namespace solvane {
namespace {

// How one patch key of update_textures writes its column.
struct PatchUpdate {
  db::TextureEdit edit;
  std::optional<std::string> text;  // bound as text, or NULL when empty and `integer` is unset
  std::optional<std::int64_t> integer;
};

// The statement and value of one patch key; nullopt for a key or value that is skipped. A text
// over its limit is refused (throws Failure).
std::optional<PatchUpdate> texture_patch_update(const std::string& key, const nlohmann::json& value) {
  const std::string* text = value.is_string() ? &value.get_ref<const std::string&>() : nullptr;
  if (key == "title") {
    const std::string_view title = text ? trim_white_space(*text) : std::string_view();
    if (title.empty()) return std::nullopt;
    return PatchUpdate{db::TextureEdit::title, limited(title, TITLE_LIMIT), std::nullopt};
  }
  if (key == "notes") {
    if (!text) return std::nullopt;
    return PatchUpdate{db::TextureEdit::notes, limited(*text, NOTES_LIMIT), std::nullopt};
  }
  if (key == "blend") {
    if (!text) return std::nullopt;
    return PatchUpdate{db::TextureEdit::blend, limited(*text, BLEND_LIMIT), std::nullopt};
  }
  if (key == "rating") {
    std::int64_t rating = 0;
    if (value.is_number_integer() && !value.is_number_unsigned()) rating = value.get<std::int64_t>();
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      rating = static_cast<std::int64_t>(value.get<std::uint64_t>());
    return PatchUpdate{db::TextureEdit::rating, std::nullopt, std::clamp<std::int64_t>(rating, 0, 5)};
  }
  if (key == "category") {
    if (!text && !value.is_null()) return std::nullopt;
    const std::string_view category = text ? trim_white_space(*text) : std::string_view();
    std::optional<std::string> stored;
    if (!category.empty()) stored = limited(category, CATEGORY_LIMIT);
    return PatchUpdate{db::TextureEdit::category, std::move(stored), std::nullopt};
  }
  return std::nullopt;
}

// Deletes a cached thumbnail or preview when its stored path lies inside the cache folder.
// unlink() never removes a folder; failures are of no interest.
void delete_cached_file(const std::optional<std::string>& stored, const std::filesystem::path& cache_dir) {
  if (!stored || stored->empty() || stored->find('\0') != std::string::npos) return;
  const std::filesystem::path path(*stored);
  if (has_dot_components(path) || !path_inside(path, cache_dir)) return;
  ::unlink(path.c_str());
}

}  // namespace

std::string normalize_tag(std::string_view tag) {
  std::string_view rest = trim_white_space(tag);
  while (!rest.empty() && rest.front() == '#') rest.remove_prefix(1);
  std::string out = to_lower(rest);
  // Each space becomes one hyphen; other white space stays as it is.
  std::replace(out.begin(), out.end(), ' ', '-');
  return out;
}

std::string categories_json() {
  json::Writer w;
  w.begin_array();
  for (const auto& category : CATEGORIES) w.value(category.name);
  w.end_array();
  return w.take();
}

Reply list_textures(const Invocation&, AppState& state) {
  // The lock is held only while the rows are read; records and JSON are built without it.
  // The first request of a start is usually answered by the list read while the page loaded.
  auto ahead = state.list_ahead ? state.list_ahead->take(state.db) : std::nullopt;
  auto listed = ahead ? std::move(*ahead) : list_library_json(state.db);
  return Reply::json_array(std::move(listed.text), std::move(listed.cuts));
}

Reply import_paths(const Invocation& inv, AppState& state) {
  const auto texts = take(read_texts_arg(inv, "paths"));
  for (const auto& text : texts)
    if (text.find('\0') != std::string::npos) throw_os_error(EINVAL);
  std::vector<std::filesystem::path> paths(texts.begin(), texts.end());
  enqueue_import(state.import_tx, std::move(paths));
  return Reply::null();
}

Reply import_status(const Invocation&, AppState& state) {
  return Reply::json(import_status_to_json(snapshot(state.progress)));
}

Reply update_textures(const Invocation& inv, AppState& state) {
  const auto ids = take(read_ids_arg(inv, "ids"));
  const auto patch = take(read_patch_arg(inv, "patch"));
  if (ids.empty()) return Reply::null();  // nothing would be stored
  // Every key is decided, and the texts to store checked against their limits, before anything
  // is written, so that a refused text changes nothing.
  std::vector<PatchUpdate> updates;
  for (const auto& [key, value] : patch)
    if (auto update = texture_patch_update(key, value)) updates.push_back(std::move(*update));
  if (updates.empty()) {
    mark_dirty(state.dirty_ids, ids);
    return Reply::null();
  }
  write_and_mark(state, ids, [&](db::Connection& conn) {
    for (const PatchUpdate& update : updates) db::edit_textures(conn, ids, update.edit, update.text, update.integer);
  });
  return Reply::null();
}

Reply add_tag(const Invocation& inv, AppState& state) {
  const auto ids = take(read_ids_arg(inv, "ids"));
  const std::string tag = normalize_tag(take(read_text_arg(inv, "tag")));
  if (tag.empty() || ids.empty()) return Reply::null();  // nothing would be stored
  // The texture list joins a texture's tags with U+001F and splits them there again, so a tag
  // holding one would come back as two tags, neither of them stored.
  if (tag.find('\x1f') != std::string::npos) throw Failure("A tag can't contain the character U+001F");
  check_length(tag, TAG_LIMIT);
  write_and_mark(state, ids, [&](db::Connection& conn) { db::add_user_tag(conn, ids, tag); });
  return Reply::null();
}

Reply remove_tag(const Invocation& inv, AppState& state) {
  const auto ids = take(read_ids_arg(inv, "ids"));
  // No length limit: a tag stored before there was one can still be removed.
  const std::string tag = take(read_text_arg(inv, "tag"));
  write_and_mark(state, ids, [&](db::Connection& conn) {
    // A tag over the limit is looked for once before it is bound for every id.
    if (longer_than(tag, TAG_LIMIT.max_chars) && !db::tag_in_use(conn, tag)) return;
    db::remove_tag(conn, ids, tag);
  });
  return Reply::null();
}

Reply remove_textures(const Invocation& inv, AppState& state) {
  const auto ids = take(read_ids_arg(inv, "ids"));
  // One write transaction for the whole list: each removal in autocommit would write its pages
  // (the row, its tags, memberships, kit places and every index) to the journal once per
  // texture. A failing deletion ends the list and the ones before it are committed, as they
  // would have stayed applied; the cached files of committed rows alone are deleted, after the
  // commit and without the lock.
  //
  // The rows go in id order: the textures, their tags, memberships and kit places are stored
  // in that order, so each page is read, changed and written once, where a selection in any
  // other order goes back to pages already spilled from the cache. When a deletion fails, the
  // sorted pass is rolled back and the list runs again in its own order, so that exactly the
  // textures before the failing one are removed.
  std::vector<std::int64_t> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  const bool reordered = sorted != ids;
  std::vector<std::optional<std::string>> cached;
  std::optional<db::DbError> failure;
  {
    auto conn = state.db->lock();
    for (const auto* order : {reordered ? &sorted : &ids, &ids}) {
      db::Transaction tx(*conn);
      db::RemovedRows removed = db::remove_texture_rows(*conn, *order);
      failure = std::move(removed.failure);
      if (failure && order != &ids) continue;  // rolled back; again in the given order
      // Some failures (a full disk, for one) roll the whole transaction back: then nothing was
      // removed and no file goes.
      if (conn->in_transaction()) {
        tx.commit();
        cached = std::move(removed.cached);
      }
      break;
    }
  }
  for (const auto& file : cached) delete_cached_file(file, state.cache_dir);
  if (failure) throw *failure;
  return Reply::null();
}

Reply reanalyze(const Invocation& inv, AppState& state) {
  auto ids = take(read_ids_arg(inv, "ids"));
  // The analysis starts afresh: interruptions counted before no longer count.
  write_and_mark(state, ids, [&](db::Connection& conn) {
    db::mark_analysis_pending(conn, ids);
    db::forget_analysis_attempts(conn, ids);
  });
  enqueue_analysis(state.import_tx, std::move(ids));  // not reached after a failure
  return Reply::null();
}

Reply relink(const Invocation& inv, AppState& state) {
  const std::int64_t id = take(read_i64_arg(inv, "id"));
  const std::string path = take(read_text_arg(inv, "path"));
  if (path.find('\0') != std::string::npos) throw_os_error(EINVAL);
  const auto st = stat_follow(path);
  if (!st || !S_ISREG(st->st_mode)) throw Failure("File not found");
  {
    auto conn = state.db->lock();
    db::relink_texture(*conn, id, path);
  }
  mark_dirty(state.dirty_ids, id);
  return Reply::null();
}

Reply check_missing(const Invocation&, AppState& state) {
  scan_missing_files(state.db, state.dirty_ids);
  return Reply::null();
}

}  // namespace solvane
