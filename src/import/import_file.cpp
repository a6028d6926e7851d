#include "import/import_file.h"

#include <cerrno>
#include <optional>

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
#include "platform/regular_file.h"
#include "platform/utf8.h"

namespace solvane {
namespace {

constexpr std::string_view LOOKUP_SQL = "SELECT id, path, missing, file_size, mtime FROM textures WHERE hash = ?1";
// Takes the new path (and the size and time of the file there) only while the row is as it was
// read: the lock is let go while the file at its old path is hashed.
constexpr std::string_view RELINK_SQL = "UPDATE textures SET path = ?2, missing = 0, file_size = ?5, mtime = ?6"
                                        " WHERE id = ?1 AND path = ?3 AND missing = ?4 RETURNING id";
// The contents at a path belong to one record: the others that named it are gone.
constexpr std::string_view DISPLACE_SQL =
    "UPDATE textures SET missing = 1 WHERE path = ?1 AND id <> ?2 AND missing = 0 RETURNING id";
// A file found by hashing to hold its record's contents still: its new size and time are kept,
// so the next look at it needs no hashing.
constexpr std::string_view RESTAMP_SQL = "UPDATE textures SET file_size = ?2, mtime = ?3 WHERE id = ?1 AND path = ?4";
// A record still at the path with the size and time the file there has now: its file, unchanged.
constexpr std::string_view UNCHANGED_SQL =
    "SELECT 1 FROM textures WHERE path = ?1 AND missing = 0 AND file_size = ?2 AND mtime IS ?3 LIMIT 1";
constexpr std::string_view INSERT_SQL =
    "INSERT INTO textures (path, hash, title, file_name, format, width, height, file_size, mtime, imported_at,\n"
    "            category, category_source)\n"
    "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";
constexpr std::string_view TAG_SQL = "INSERT OR IGNORE INTO tags(texture_id, tag, source) VALUES (?1, ?2, 'auto')";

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

// The record the library holds for a hash.
struct KnownRow {
  std::int64_t id = 0;
  std::string path;
  std::int64_t missing = 0;
  Stamp stamp;
};

std::optional<KnownRow> lookup(db::Connection& conn, const std::string& hash) {
  auto q = conn.prepare(LOOKUP_SQL);
  q.bind(1, hash);
  if (!q.step()) return std::nullopt;
  return KnownRow{q.get_i64(0), q.get_text(1), q.get_i64(2), Stamp{q.get_i64(3), q.get_opt_i64(4)}};
}

// Marks missing every other record at `text`, appending their ids to `displaced`.
void displace_others(db::Connection& conn, const std::string& text, std::int64_t id,
                     std::vector<std::int64_t>& displaced) {
  auto q = conn.prepare(DISPLACE_SQL);
  q.bind(1, text).bind(2, id);
  while (q.step()) displaced.push_back(q.get_i64(0));
}

// Points the record at `text` with the stamp of the file there, unless the row changed since it
// was read; the other records at `text` are then marked missing, their ids added to `displaced`.
bool relink(db::Connection& conn, const KnownRow& row, const std::string& text, const Stamp& stamp,
            std::vector<std::int64_t>& displaced) {
  {
    auto q = conn.prepare(RELINK_SQL);
    q.bind(1, row.id).bind(2, text).bind(3, row.path).bind(4, row.missing).bind(5, stamp.size).bind(6, stamp.mtime);
    if (!q.step()) return false;
  }
  displace_others(conn, text, row.id, displaced);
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
KnownOutcome match_known(const ImportContext& ctx, const std::string& hash, const std::string& text,
                         const Stamp& stamp) {
  KnownOutcome out;
  // Each turn reads the record anew; another one is needed only when the record changed while
  // the file at its path was being hashed.
  for (int turn = 0; turn < 4; ++turn) {
    std::optional<KnownRow> row;
    {
      auto conn = ctx.db->lock();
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
    auto conn = ctx.db->lock();
    if (!contents || *contents == hash) {
      // Still these contents, or unreadable, so that nothing tells otherwise: a duplicate.
      if (contents && there)
        conn->prepare(RESTAMP_SQL)
            .bind(1, row->id)
            .bind(2, stamp_of(*there).size)
            .bind(3, stamp_of(*there).mtime)
            .bind(4, row->path)
            .run();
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

// Whether the library holds this very file unchanged: a present record at its path with its size
// and time. Such a file can only be a duplicate, so it is not read; it is still opened, so that a
// file that cannot be read fails as it would when hashed. Throws DbError.
bool known_unchanged(const ImportContext& ctx, const std::filesystem::path& path, const std::string& text,
                     const Stamp& stamp) {
  {
    auto conn = ctx.db->lock();
    auto q = conn->prepare(UNCHANGED_SQL);
    q.bind(1, text).bind(2, stamp.size).bind(3, stamp.mtime);
    if (!q.step()) return false;
  }
  return open_regular_file(path).has_value();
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

void import_file(const std::filesystem::path& path, const ImportContext& ctx) {
  const std::string text = path_text(path);
  const auto fail = [&](std::string reason) { record_failure(ctx.progress, text, std::move(reason)); };

  const auto status = stat_follow(path);
  if (!status) return fail(os_error_text(errno));
  const Stamp stamp = stamp_of(*status);
  try {
    if (known_unchanged(ctx, path, text, stamp)) {
      ctx.progress->lock()->duplicates += 1;
      return;
    }
  } catch (const db::DbError& e) {
    return fail(e.what());
  }
  const auto hash = hash_file(path);
  if (!hash) return fail(hash.error());

  KnownOutcome known;
  try {
    known = match_known(ctx, *hash, text, stamp);
  } catch (const db::DbError& e) {
    return fail(e.what());
  }
  if (known.known == Known::duplicate) {
    ctx.progress->lock()->duplicates += 1;
    return;
  }
  if (known.known == Known::relinked) {
    known.displaced.push_back(known.id);
    mark_dirty(ctx.dirty_ids, known.displaced);
    ctx.progress->lock()->relinked += 1;
    return;
  }

  const NewTexture t = describe(path);
  std::int64_t id = 0;
  bool duplicate = false;
  std::vector<std::int64_t> displaced;
  try {
    auto conn = ctx.db->lock();
    db::Transaction tx(*conn);  // rolled back on every way out but the commit
    const std::string format = format_for_extension(t.extension);
    const std::int64_t imported_at = unix_now();
    try {
      conn->prepare(INSERT_SQL)
          .bind(1, text)
          .bind(2, *hash)
          .bind(3, t.title)
          .bind(4, t.file_name)
          .bind(5, format)
          .bind(6, t.width)
          .bind(7, t.height)
          .bind(8, stamp.size)
          .bind(9, stamp.mtime)
          .bind(10, imported_at)
          .bind(11, t.category)
          .bind(12, t.category ? std::optional<std::string>("filename") : std::nullopt)
          .run();
    } catch (const db::DbError& e) {
      // Another job inserted the same contents since this one's lookup.
      if (e.primary() != SQLITE_CONSTRAINT) throw;
      duplicate = true;
    }
    if (!duplicate) {
      id = conn->last_insert_rowid();
      auto tag = conn->prepare(TAG_SQL);
      for (const auto& word : t.tags) {
        tag.bind(1, id).bind(2, word).run();
        tag.reset();
      }
      // A file edited where it lies: the records of its former contents are no longer there.
      displace_others(*conn, text, id, displaced);
      tx.commit();
    }
  } catch (const db::DbError& e) {
    return fail(e.what());
  }
  if (duplicate) {
    ctx.progress->lock()->duplicates += 1;
    return;
  }
  ctx.added_ids->lock()->push_back(id);
  displaced.push_back(id);
  mark_dirty(ctx.dirty_ids, displaced);
  ctx.progress->lock()->added += 1;
}

}  // namespace solvane
