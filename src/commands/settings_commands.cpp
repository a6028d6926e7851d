/*
 * Answers the settings commands: one reads every stored pair into a JSON object, the other checks
 * a key and value against their limits and writes them.
 */
#include "commands/settings_commands.h"

#include "db/settings.h"
#include "json/json_writer.h"

namespace solvane {

Reply get_settings(const Invocation&, AppState& state) {
  json::Writer w;
  w.begin_object();
  std::vector<std::pair<std::string, std::string>> settings;
  {
    // The lock is released before the JSON is built.
    auto conn = state.db->lock();
    settings = db::read_settings(*conn);
  }
  for (const auto& [key, value] : settings) w.key(key).value(value);
  w.end_object();
  return Reply::json(w.take());
}

Reply set_setting(const Invocation& inv, AppState& state) {
  const std::string key = take(read_text_arg(inv, "key", SETTING_KEY_LIMIT));
  const std::string value = take(read_text_arg(inv, "value", SETTING_VALUE_LIMIT));
  auto conn = state.db->lock();
  db::write_setting(*conn, key, value);
  return Reply::null();
}

}  // namespace solvane
