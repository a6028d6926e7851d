#include "commands/settings_commands.h"

#include "json/json_writer.h"

namespace solvane {

Reply get_settings(const Invocation&, AppState& state) {
  json::Writer w;
  w.begin_object();
  {
    auto conn = state.db->lock();
    db::Statement stmt = conn->prepare("SELECT key, value FROM settings");
    try {
      while (stmt.step()) {
        // Only rows whose key and value are both (UTF-8) texts are settings.
        if (stmt.column_type(0) != SQLITE_TEXT || stmt.column_type(1) != SQLITE_TEXT) continue;
        try {
          std::string key = stmt.get_text(0);
          std::string value = stmt.get_text(1);
          w.key(key).value(value);
        } catch (const db::DbError&) {
        }
      }
    } catch (const db::DbError&) {
      // a failure while stepping ends the rows; those read so far are answered
    }
  }
  w.end_object();
  return Reply::json(w.take());
}

Reply set_setting(const Invocation& inv, AppState& state) {
  const std::string key = take(read_text_arg(inv, "key", SETTING_KEY_LIMIT));
  const std::string value = take(read_text_arg(inv, "value", SETTING_VALUE_LIMIT));
  auto conn = state.db->lock();
  conn->prepare(
          "INSERT INTO settings(key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value")
      .bind(1, key)
      .bind(2, value)
      .run();
  return Reply::null();
}

}  // namespace solvane
