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
#include "names/blend_modes.h"
#include "names/categories.h"
#include "names/unicode_text.h"
#include "platform/files.h"

namespace solvane {
namespace {

// A control character that is not white space. Tags are read back joined by U+001F, so such
// a character would split the tag.
bool holds_control_character(std::string_view text) {
  for (const TextChar& c : text_chars(text)) {
    const bool control = c.cp <= 0x1f || (c.cp >= 0x7f && c.cp <= 0x9f);
    if (control && !is_white_space(c.cp)) return true;
  }
  return false;
}

// White space that breaks or moves the line: tab, line feed, vertical tab, form feed, carriage
// return, next line (U+0085), line and paragraph separators. A tag is one word on one line.
bool is_line_white_space(char32_t c) { return (c >= 0x09 && c <= 0x0d) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// A category or blend mode that is not one of the program's, as a message may quote it.
[[noreturn]] void refuse_unknown(std::string_view what, std::string_view value) {
  throw Failure("Unknown " + std::string(what) + " \"" + shortened(value) + "\"");
}

bool is_category_name(std::string_view name) {
  for (const auto& category : CATEGORIES)
    if (category.name == name) return true;
  return false;
}

// How one patch key of update_textures writes its column.
struct PatchUpdate {
  db::TextureEdit edit;
  std::optional<std::string> text;  // bound as text, or NULL when empty and `integer` is unset
  std::optional<std::int64_t> integer;
};

// The statement and value of one patch key; nullopt for a key or value that is skipped. A
// category or blend mode that is not one of the program's is refused (throws Failure).
std::optional<PatchUpdate> texture_patch_update(const std::string& key, const nlohmann::json& value) {
  if (key == "title") {
    if (!value.is_string()) return std::nullopt;
    const std::string_view title = trim_white_space(value.get_ref<const std::string&>());
    if (title.empty()) return std::nullopt;
    return PatchUpdate{db::TextureEdit::title, std::string(title), std::nullopt};
  }
  if (key == "notes") {
    if (!value.is_string()) return std::nullopt;
    return PatchUpdate{db::TextureEdit::notes, value.get<std::string>(), std::nullopt};
  }
  if (key == "blend") {
    if (!value.is_string()) return std::nullopt;
    if (!is_blend_mode(value.get_ref<const std::string&>()))
      refuse_unknown("blend mode", value.get_ref<const std::string&>());
    return PatchUpdate{db::TextureEdit::blend, value.get<std::string>(), std::nullopt};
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
    std::optional<std::string> category;
    if (value.is_string()) {
      const std::string_view trimmed = trim_white_space(value.get_ref<const std::string&>());
      if (!trimmed.empty() && !is_category_name(trimmed)) refuse_unknown("category", trimmed);
      if (!trimmed.empty()) category = std::string(trimmed);
    } else if (!value.is_null()) {
      return std::nullopt;
    }
    return PatchUpdate{db::TextureEdit::category, std::move(category), std::nullopt};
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
  const std::string lower = to_lower(rest);
  // Each space, and each character that would break the line, becomes one hyphen.
  std::string out;
  out.reserve(lower.size());
  for (const TextChar& c : text_chars(lower)) {
    if (c.cp == ' ' || is_line_white_space(c.cp)) out += '-';
    else out.append(lower, c.begin, c.end - c.begin);
  }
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
  Reply reply = Reply::json_array(std::move(listed.text), std::move(listed.cuts));
  if (state.library_shown) reply.until_delivered = state.library_shown->opener();
  return reply;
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
  const auto patch = take(read_patch_arg(inv, "patch", {{"title", TITLE_LIMIT}, {"notes", NOTES_LIMIT}}));
  // Every key is decided before anything is written, so a refused value changes nothing.
  std::vector<PatchUpdate> updates;
  for (const auto& [key, value] : patch)
    if (auto update = texture_patch_update(key, value)) updates.push_back(std::move(*update));
  if (!ids.empty() && !updates.empty()) {
    auto conn = state.db->lock();
    in_one_transaction(*conn, [&] {
      for (const PatchUpdate& update : updates) db::edit_textures(*conn, ids, update.edit, update.text, update.integer);
    });
  }
  mark_dirty(state.dirty_ids, ids);
  return Reply::null();
}

Reply add_tag(const Invocation& inv, AppState& state) {
  const auto ids = take(read_ids_arg(inv, "ids"));
  const std::string tag = normalize_tag(take(read_text_arg(inv, "tag", TAG_LIMIT)));
  if (tag.empty()) return Reply::null();
  if (holds_control_character(tag)) throw Failure("Tags can't contain control characters");
  check_length(tag, TAG_LIMIT);  // lower-casing may lengthen it
  {
    auto conn = state.db->lock();
    in_one_transaction(*conn, [&] { db::add_user_tag(*conn, ids, tag); });
  }
  mark_dirty(state.dirty_ids, ids);
  return Reply::null();
}

Reply remove_tag(const Invocation& inv, AppState& state) {
  const auto ids = take(read_ids_arg(inv, "ids"));
  // No length limit: a tag stored before there was one can still be removed.
  const std::string tag = take(read_text_arg(inv, "tag"));
  {
    auto conn = state.db->lock();
    // A tag over the limit is looked for once before it is bound for every id.
    const bool absent = longer_than(tag, TAG_LIMIT.max_chars) && !db::tag_in_use(*conn, tag);
    if (!absent) {
      in_one_transaction(*conn, [&] { db::remove_tag(*conn, ids, tag); });
    }
  }
  mark_dirty(state.dirty_ids, ids);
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
  {
    auto conn = state.db->lock();
    in_one_transaction(*conn, [&] { db::mark_analysis_pending(*conn, ids); });
  }
  mark_dirty(state.dirty_ids, ids);
  enqueue_analysis(state.import_tx, std::move(ids));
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
