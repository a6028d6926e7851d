#include "db/library.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <vector>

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
};

Connection open_library(const std::filesystem::path& data_dir) {
  Connection conn = Connection::open(data_dir / "library.sqlite");
  conn.busy_timeout(5000);
  {
    // journal_mode answers with a row, which is ignored.
    Statement wal = conn.prepare("PRAGMA journal_mode = WAL");
    wal.run();
  }
  conn.exec("PRAGMA synchronous = NORMAL");
  conn.exec("PRAGMA foreign_keys = ON");
  conn.exec(SCHEMA);
  for (const std::string_view sql : AFTER_SCHEMA) conn.exec(sql);
  conn.exec("PRAGMA user_version = 1");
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

void backup_library(Connection& conn, const std::filesystem::path& data_dir, std::optional<std::string> today) {
  namespace fs = std::filesystem;
  const fs::path folder = data_dir / "backups";
  std::error_code ec;
  fs::create_directories(folder, ec);

  const fs::path target = folder / ("library-" + today.value_or(local_date_today()) + ".sqlite");
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) return;

  try {
    Statement vacuum = conn.prepare("VACUUM INTO ?1");
    vacuum.bind(1, path_text(target));
    vacuum.run();
  } catch (const DbError&) {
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
