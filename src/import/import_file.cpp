#include "import/import_file.h"

#include <cerrno>
#include <optional>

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

// A file's size and modification time as a row keeps them (the time NULL before the epoch).
struct Stamp {
  std::int64_t size = 0;
  std::optional<std::int64_t> mtime;
  bool operator==(const Stamp&) const = default;
};

Stamp stamp_of(const struct stat& st) {
  return {static_cast<std::int64_t>(st.st_size),
          st.st_mtim.tv_sec >= 0 ? std::optional<std::int64_t>(st.st_mtim.tv_sec) : std::nullopt};
}

// The record the library holds for a hash, with its file's size and time as a stamp.
struct KnownRow : db::HashedTexture {
  Stamp stamp;
};

std::optional<KnownRow> lookup(db::Connection& conn, const std::string& hash) {
  auto row = db::find_texture_by_hash(conn, hash);
  if (!row) return std::nullopt;
  return KnownRow{*row, Stamp{row->file_size, row->mtime}};
}

// Points the record at `text` with the stamp of the file there, unless the row changed since it
// was read; the other records at `text` are then marked missing, their ids added to `displaced`.
bool relink(db::Connection& conn, const KnownRow& row, const std::string& text, const Stamp& stamp,
            std::vector<std::int64_t>& displaced) {
  if (!db::relink_texture_if_unchanged(conn, row, text, stamp.size, stamp.mtime)) return false;
  db::displace_textures_at(conn, text, row.id, displaced);
  return true;
}

// What the record's path tells about it without reading the file there.
enum class Verdict { duplicate, gone, changed };

Verdict judge(const KnownRow& row, const std::string& text) {
  if (row.missing != 0 || row.path.find('\0') != std::string::npos) return Verdict::gone;
  const auto there = stat_follow(std::filesystem::path(row.path));
  if (!there) return Verdict::gone;
  if (row.path == text) return Verdict::duplicate;  // the very file just hashed
  if (S_ISDIR(there->st_mode)) return Verdict::gone;
  // An unchanged size and time are taken for unchanged contents, which spares hashing the file.
  return stamp_of(*there) == row.stamp ? Verdict::duplicate : Verdict::changed;
}

struct KnownOutcome {
  Known known = Known::no;
  std::int64_t id = 0;
  std::vector<std::int64_t> displaced;  // records at this path that lost it
};

// Whether a known hash makes the file a duplicate or relinks its record here. A record counts
// as present while the file at its path still holds its contents; a file changed where it lies
// (another size or time) is hashed, with no lock held, to tell an edit from a touch. Throws
// DbError.
KnownOutcome match_known(const ImportShares& shares, const std::string& hash, const std::string& text,
                         const Stamp& stamp) {
  KnownOutcome out;
  // Each turn reads the record anew; another one is needed only when the record changed while
  // the file at its path was being hashed.
  for (int turn = 0; turn < 4; ++turn) {
    std::optional<KnownRow> row;
    {
      auto conn = shares.db->lock();
      row = lookup(*conn, hash);
      if (!row) return out;
      out.id = row->id;
      const Verdict verdict = judge(*row, text);
      if (verdict == Verdict::duplicate) {
        out.known = Known::duplicate;
        return out;
      }
      if (verdict == Verdict::gone) {
        out.known = relink(*conn, *row, text, stamp, out.displaced) ? Known::relinked : Known::duplicate;
        return out;
      }
    }
    const auto there = stat_follow(std::filesystem::path(row->path));
    const auto contents = hash_file(row->path);
    auto conn = shares.db->lock();
    if (!contents || *contents == hash) {
      // Still these contents, or unreadable, so that nothing tells otherwise: a duplicate.
      if (contents && there)
        db::restamp_texture(*conn, row->id, row->path, stamp_of(*there).size, stamp_of(*there).mtime);
      out.known = Known::duplicate;
      return out;
    }
    if (relink(*conn, *row, text, stamp, out.displaced)) {
      out.known = Known::relinked;
      return out;
    }
  }
  out.known = Known::duplicate;  // the record kept changing: it is left as it is
  return out;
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
  const Stamp stamp = stamp_of(*status);
  const auto hash = hash_file(path);
  if (!hash) return fail(hash.error());

  KnownOutcome known;
  try {
    known = match_known(shares, *hash, text, stamp);
  } catch (const db::DbError& e) {
    return fail(e.what());
  }
  if (known.known == Known::duplicate) {
    shares.progress->lock()->duplicates += 1;
    return;
  }
  if (known.known == Known::relinked) {
    known.displaced.push_back(known.id);
    mark_dirty(shares.dirty_ids, known.displaced);
    shares.progress->lock()->relinked += 1;
    return;
  }

  const NewTexture t = describe(path);
  std::int64_t id = 0;
  bool duplicate = false;
  std::vector<std::int64_t> displaced;
  try {
    auto conn = shares.db->lock();
    db::Transaction tx(*conn);  // rolled back on every way out but the commit
    try {
      id = db::insert_imported_texture(*conn, {text, *hash, t.title, t.file_name, format_for_extension(t.extension),
                                               t.width, t.height, stamp.size, stamp.mtime, unix_now(), t.category});
    } catch (const db::DbError& e) {
      // Another job inserted the same contents since this one's lookup.
      if (e.primary() != SQLITE_CONSTRAINT) throw;
      duplicate = true;
    }
    if (!duplicate) {
      db::add_auto_tags(*conn, id, t.tags);
      // A file edited where it lies: the records of its former contents are no longer there.
      db::displace_textures_at(*conn, text, id, displaced);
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
  displaced.push_back(id);
  mark_dirty(shares.dirty_ids, displaced);
  shares.progress->lock()->added += 1;
}

}  // namespace solvane
