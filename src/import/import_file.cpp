#include "import/import_file.h"

#include <cerrno>
#include <optional>

#include "db/texture_edits.h"
#include "db/texture_import.h"
#include "imaging/formats.h"
#include "imaging/image_header.h"
#include "names/categories.h"
#include "names/file_name_parts.h"
#include "names/titles.h"
#include "names/tokens.h"
#include "names/unicode_text.h"
#include "platform/files.h"
#include "platform/hashing.h"
#include "platform/os_error.h"
#include "platform/utf8.h"

namespace solvane {
namespace {

enum class Known { no, duplicate, relinked };

struct KnownOutcome {
  Known known = Known::no;
  std::int64_t id = 0;
};

// Something exists at a stored path (following links); a path holding a NUL names nothing.
bool stored_path_exists(const std::string& text) {
  return text.find('\0') == std::string::npos && path_exists(std::filesystem::path(text));
}

// Whether a known hash makes the file a duplicate or relinks its record here. The record is
// present while something exists at its path, whatever that file holds now; a record marked
// missing, or whose path names nothing, takes the new path. Throws DbError.
KnownOutcome match_known(const ImportShares& shares, const std::string& hash, const std::string& text) {
  auto conn = shares.db->lock();
  const auto row = db::find_texture_by_hash(*conn, hash);
  if (!row) return {};
  if (row->missing == 0 && stored_path_exists(row->path)) return {Known::duplicate, row->id};
  db::relink_texture(*conn, row->id, text);
  return {Known::relinked, row->id};
}

// Everything a new row takes from the file's name and header, derived with no lock held.
struct NewTexture {
  std::string title;
  std::string file_name;
  std::string extension;
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
  std::optional<std::string> category;
  std::vector<std::string> tags;
};

NewTexture describe(const std::filesystem::path& path) {
  NewTexture t;
  const auto name = last_name(path);
  std::string_view stem = name ? name_stem(*name) : std::string_view();
  if (!is_valid_utf8(stem)) stem = {};
  const auto tokens = file_name_tokens(stem);
  const auto words = match_words(tokens);
  auto match = match_categories(words);
  t.category = std::move(match.category);
  t.tags = std::move(match.tags);
  t.title = make_title(title_words(tokens, words), stem);
  if (name && is_valid_utf8(*name)) t.file_name = *name;
  t.extension = lower_extension(path);
  // Formats with a header reader have their dimensions now; the others wait for the analysis.
  if (format_from_extension(t.extension)) {
    if (const auto dims = read_image_dimensions(path, t.extension)) {
      t.width = dims->width;
      t.height = dims->height;
    }
  }
  return t;
}

}  // namespace

void import_file(const std::filesystem::path& path, const ImportShares& shares, const AddedIds& added_ids) {
  const std::string text = path_text(path);
  const auto fail = [&](std::string reason) { record_failure(shares.progress, text, std::move(reason)); };

  const auto status = stat_follow(path);
  if (!status) return fail(os_error_text(errno));
  const std::int64_t file_size = status->st_size;
  const std::optional<std::int64_t> mtime = status->st_mtim.tv_sec >= 0
                                                ? std::optional<std::int64_t>(status->st_mtim.tv_sec)
                                                : std::nullopt;
  const auto hash = hash_file(path);
  if (!hash) return fail(hash.error());

  KnownOutcome known;
  try {
    known = match_known(shares, *hash, text);
  } catch (const db::DbError& e) {
    return fail(e.what());
  }
  if (known.known == Known::duplicate) {
    shares.progress->lock()->duplicates += 1;
    return;
  }
  if (known.known == Known::relinked) {
    mark_dirty(shares.dirty_ids, known.id);
    shares.progress->lock()->relinked += 1;
    return;
  }

  const NewTexture t = describe(path);
  std::int64_t id = 0;
  bool duplicate = false;
  try {
    auto conn = shares.db->lock();
    db::Transaction tx(*conn);  // rolled back on every way out but the commit
    try {
      id = db::insert_imported_texture(*conn, {text, *hash, t.title, t.file_name, format_for_extension(t.extension),
                                               t.width, t.height, file_size, mtime, unix_now(), t.category});
    } catch (const db::DbError& e) {
      // Another job inserted the same contents since this one's lookup.
      if (e.primary() != SQLITE_CONSTRAINT) throw;
      duplicate = true;
    }
    if (!duplicate) {
      db::add_auto_tags(*conn, id, t.tags);
      tx.commit();
    }
  } catch (const db::DbError& e) {
    return fail(e.what());
  }
  if (duplicate) {
    shares.progress->lock()->duplicates += 1;
    return;
  }
  added_ids->lock()->push_back(id);
  mark_dirty(shares.dirty_ids, id);
  shares.progress->lock()->added += 1;
}

}  // namespace solvane
