/*
 * Reads and writes the settings table through a Connection. A row whose key or value is not stored
 * as text or fails the UTF-8 check is skipped.
 */
#include "db/settings.h"

namespace solvane::db {

std::vector<std::pair<std::string, std::string>> read_settings(Connection& conn) {
  std::vector<std::pair<std::string, std::string>> settings;
  Statement stmt = conn.prepare("SELECT key, value FROM settings");
  try {
    while (stmt.step()) {
      // A failed step ends reading quietly, keeping the rows read so far.
      if (stmt.column_type(0) != SQLITE_TEXT || stmt.column_type(1) != SQLITE_TEXT) continue;
      try {
        std::string key = stmt.get_text(0);
        std::string value = stmt.get_text(1);
        settings.emplace_back(std::move(key), std::move(value));
      } catch (const DbError&) {
      }
    }
  } catch (const DbError&) {
  }
  return settings;
}

void write_setting(Connection& conn, const std::string& key, const std::string& value) {
  // ON CONFLICT(key) needs a unique index on key; the temporary statement is finalized at the end
  // of this line.
  conn.prepare("INSERT INTO settings(key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value")
      .bind(1, key)
      .bind(2, value)
      .run();
}

}  // namespace solvane::db
