/*
 * Checks that set_setting stores text pairs, with later values replacing earlier ones and an empty
 * key allowed, and that get_settings returns them as one JSON object.
 */
#include "commands/settings_commands.h"

#include "commands/command_fixture.h"

namespace solvane::testing {
namespace {

using nlohmann::json;

TEST_F(CommandTest, SettingsAreStoredAndReadAsTextPairs) {
  EXPECT_EQ(call("get_settings"), "{}");
  EXPECT_EQ(call("set_setting", R"({"key":"theme","value":"dark"})"), "null");
  EXPECT_EQ(call("set_setting", R"({"key":"theme","value":"light"})"), "null");
  // An empty key and an empty value are both stored.
  EXPECT_EQ(call("set_setting", R"({"key":"","value":""})"), "null");
  EXPECT_EQ(call("set_setting", R"({"key":"gridSize","value":"1.5\n\"x\""})"), "null");
  // Rows that are not two texts are left out.
  exec("INSERT INTO settings(key, value) VALUES ('blob', X'41'), (NULL, 'nokey')");

  const json settings = json::parse(call("get_settings"));
  // The blob row and the NULL-key row are left out, and "theme" holds its last value.
  EXPECT_EQ(settings, (json{{"theme", "light"}, {"", ""}, {"gridSize", "1.5\n\"x\""}}));
  // A missing value is refused by argument parsing with the dispatcher's error text.
  EXPECT_EQ(call("set_setting", R"({"key":"theme"})"),
            "error: invalid args `value` for command `set_setting`: command set_setting missing required key value");
}

}  // namespace
}  // namespace solvane::testing
