#include "db/library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

#include "db/wal_checkpointer.h"
#include "platform/fd.h"
#include "platform/utf8.h"

namespace solvane::db {

const std::string_view SCHEMA = R"SQL(
CREATE TABLE IF NOT EXISTS textures (
  id              INTEGER PRIMARY KEY,
  path            TEXT NOT NULL,
  hash            TEXT NOT NULL UNIQUE,
  title           TEXT NOT NULL,
  file_name       TEXT NOT NULL,
  format          TEXT NOT NULL,
  width           INTEGER,
  height          INTEGER,
  bit_depth       INTEGER,
  channels        INTEGER,
  has_alpha       INTEGER NOT NULL DEFAULT 0,
  file_size       INTEGER NOT NULL,
  mtime           INTEGER,
  imported_at     INTEGER NOT NULL,
  analysis_state  TEXT NOT NULL DEFAULT 'pending',
  analysis_error  TEXT,
  category        TEXT,
  category_source TEXT,
  tone            TEXT,
  blend           TEXT,
  blend_source    TEXT,
  brightness      REAL,
  contrast        REAL,
  saturation      REAL,
  mono            INTEGER,
  palette         TEXT,
  seamless        REAL,
  thumb           TEXT,
  preview         TEXT,
  rating          INTEGER NOT NULL DEFAULT 0,
  notes           TEXT NOT NULL DEFAULT '',
  missing         INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS textures_imported ON textures(imported_at);
CREATE INDEX IF NOT EXISTS textures_state ON textures(analysis_state);

CREATE TABLE IF NOT EXISTS tags (
  texture_id INTEGER NOT NULL REFERENCES textures(id) ON DELETE CASCADE,
  tag        TEXT NOT NULL,
  source     TEXT NOT NULL DEFAULT 'user',
  PRIMARY KEY (texture_id, tag)
);
CREATE INDEX IF NOT EXISTS tags_tag ON tags(tag);

CREATE TABLE IF NOT EXISTS collections (
  id         INTEGER PRIMARY KEY,
  name       TEXT NOT NULL UNIQUE,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS collection_textures (
  collection_id INTEGER NOT NULL REFERENCES collections(id) ON DELETE CASCADE,
  texture_id    INTEGER NOT NULL REFERENCES textures(id) ON DELETE CASCADE,
  added_at      INTEGER NOT NULL,
  PRIMARY KEY (collection_id, texture_id)
);

CREATE TABLE IF NOT EXISTS kits (
  id                INTEGER PRIMARY KEY,
  name              TEXT NOT NULL,
  description       TEXT NOT NULL DEFAULT '',
  filename_template TEXT NOT NULL DEFAULT '{n} {title}',
  created_at        INTEGER NOT NULL,
  updated_at        INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS kit_textures (
  kit_id     INTEGER NOT NULL REFERENCES kits(id) ON DELETE CASCADE,
  texture_id INTEGER NOT NULL REFERENCES textures(id) ON DELETE CASCADE,
  position   INTEGER NOT NULL,
  PRIMARY KEY (kit_id, texture_id)
);

CREATE TABLE IF NOT EXISTS settings (
  key   TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)SQL";

const std::vector<std::string_view> AFTER_SCHEMA = {
    // Looking up a texture's memberships (its collections in the list query, the cascades of a
    // texture's deletion) would otherwise scan both tables once per texture. The collection
    // index also carries collection_id, so the list query reads ids from it alone, in id order.
    "CREATE INDEX IF NOT EXISTS collection_textures_texture ON collection_textures(texture_id, collection_id)",
    "CREATE INDEX IF NOT EXISTS kit_textures_texture ON kit_textures(texture_id)",
    // Analyses started and not ended, per texture: a count that survives the process being
    // killed mid-analysis, so a texture that keeps ending the program is not retried for ever.
    "CREATE TABLE IF NOT EXISTS analysis_attempts (\n"
    "  texture_id INTEGER PRIMARY KEY REFERENCES textures(id) ON DELETE CASCADE,\n"
    "  started    INTEGER NOT NULL\n"
    ")",
};

Connection open_library(const std::filesystem::path& data_dir, std::chrono::milliseconds log_idle) {
  Connection conn = Connection::open(data_dir / "library.sqlite");
  conn.busy_timeout(5000);
  {
    // journal_mode answers with a row, which is ignored.
    Statement wal = conn.prepare("PRAGMA journal_mode = WAL");
    wal.run();
  }
  conn.exec("PRAGMA synchronous = NORMAL");
  conn.exec("PRAGMA foreign_keys = ON");
  // A log that grew large while readers held it back shrinks to this when it starts over.
  conn.exec("PRAGMA journal_size_limit = " + std::to_string(JOURNAL_SIZE_LIMIT));
  // Reads take the file's pages where the kernel already holds them instead of copying each
  // one: listing 100,000 textures reads the rows in about half the time.
  conn.exec("PRAGMA mmap_size = 1073741824");
  conn.exec(SCHEMA);
  for (const std::string_view sql : AFTER_SCHEMA) conn.exec(sql);
  conn.exec("PRAGMA user_version = 1");
  // Commits never wait for the log to be copied back into the file.
  checkpoint_in_background(conn, 1000, log_idle);
  return conn;
}

std::string local_date_today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
  return buf;
}

std::optional<std::filesystem::path> is_backup_file(const std::filesystem::directory_entry& entry) {
  const std::string name = entry.path().filename().native();
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  if (name.compare(dot + 1, std::string::npos, "sqlite") != 0) return std::nullopt;
  return entry.path();
}

namespace {

// A copy is written under the day's name with this suffix and renamed when complete, so that a
// copy cut short (a full disk, a size limit, the process killed) never stands as the day's
// backup. The name does not end in ".sqlite": pruning never counts it.
constexpr std::string_view PARTIAL = ".part";

bool is_partial_backup(const std::string& name) {
  return name.ends_with(".sqlite.part") || name.ends_with(".sqlite.part-journal");
}

// Removes an unfinished copy and the journal SQLite may have left beside it.
void remove_partial(const std::filesystem::path& part) {
  ::unlink(part.c_str());
  ::unlink((part.native() + "-journal").c_str());
}

// Flushes the finished copy to the disk before it takes the day's name.
bool flush_to_disk(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  return ::fsync(fd.get()) == 0 || errno == EINVAL || errno == ENOTSUP;
}

}  // namespace

void backup_library(Connection& conn, const std::filesystem::path& data_dir, std::optional<std::string> today) {
  namespace fs = std::filesystem;
  const fs::path folder = data_dir / "backups";
  std::error_code ec;
  fs::create_directories(folder, ec);

  // What an earlier start left of a copy it could not finish.
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (is_partial_backup(it->path().filename().native())) ::unlink(it->path().c_str());
  ec.clear();

  const fs::path target = folder / ("library-" + today.value_or(local_date_today()) + ".sqlite");
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) return;

  const fs::path part = target.native() + std::string(PARTIAL);
  try {
    Statement vacuum = conn.prepare("VACUUM INTO ?1");
    vacuum.bind(1, path_text(part));
    vacuum.run();
  } catch (const DbError&) {
    remove_partial(part);
    return;
  }
  if (!flush_to_disk(part) || ::rename(part.c_str(), target.c_str()) != 0) {
    remove_partial(part);
    return;
  }

  fs::directory_iterator it(folder, ec);
  if (ec) return;
  std::vector<fs::path> kept;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (auto p = is_backup_file(*it)) kept.push_back(*p);
  }
  std::sort(kept.begin(), kept.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
  size_t remaining = kept.size();
  for (size_t i = 0; remaining > 7; ++i, --remaining) ::unlink(kept[i].c_str());  // failures ignored
}

}  // namespace solvane::db
