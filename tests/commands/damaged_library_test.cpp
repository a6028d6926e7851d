// A library file damaged while the program runs: once SQLite reports it, every write is
// refused with a message that says so and where the daily backups are; reads go on.
#include <fcntl.h>
#include <unistd.h>

#include "commands/command_fixture.h"

namespace solvane::testing {
namespace {

using nlohmann::json;

// Overwrites one page of the library file, as a failing disk or another program would.
void overwrite_page(const std::filesystem::path& file, std::int64_t page, std::int64_t page_size) {
  const int fd = ::open(file.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const std::string junk(static_cast<size_t>(page_size), '\xa5');
  ASSERT_EQ(::pwrite(fd, junk.data(), junk.size(), (page - 1) * page_size), static_cast<ssize_t>(junk.size()));
  ::close(fd);
}

TEST_F(CommandTest, ADamagedLibraryRefusesEveryWriteWithAMessageNamingTheBackups) {
  const auto a = add_texture("A");
  const auto b = add_texture("B");
  ASSERT_EQ(call("set_setting", json{{"key", "theme"}, {"value", "dark"}}), "null");
  const std::string writes_before = rows("SELECT total_changes()");
  exec("PRAGMA wal_checkpoint(TRUNCATE)");
  overwrite_page(state->data_dir / "library.sqlite",
                 std::stoll(rows("SELECT rootpage FROM sqlite_master WHERE name = 'textures'")),
                 std::stoll(rows("PRAGMA page_size")));

  const std::string listed = call("list_textures");
  ASSERT_TRUE(listed.starts_with("error: The library file is damaged (database disk image is malformed)")) << listed;
  const std::string damaged = listed.substr(7);
  EXPECT_NE(damaged.find((state->data_dir / "backups").string()), std::string::npos) << damaged;
  EXPECT_NE(damaged.find((state->data_dir / "library.sqlite").string()), std::string::npos) << damaged;

  // Writes to tables the damage did not reach are refused too, with the same message.
  const std::vector<std::pair<std::string, json>> writes = {
      {"set_setting", {{"key", "theme"}, {"value", "light"}}},
      {"add_tag", {{"ids", {a, b}}, {"tag", "dust"}}},
      {"create_collection", {{"name", "New"}, {"ids", json::array()}}},
      {"create_kit", {{"name", "Kit"}, {"ids", json::array()}}},
      {"update_textures", {{"ids", {a}}, {"patch", {{"rating", 4}}}}},
  };
  for (const auto& [command, args] : writes) EXPECT_EQ(call(command, args), "error: " + damaged) << command;
  EXPECT_TRUE(take_marks().empty());

  // Reads that do not touch the damage still answer, and show that nothing was written.
  EXPECT_EQ(call("get_settings"), R"({"theme":"dark"})");
  EXPECT_EQ(call("list_collections"), "[]");
  EXPECT_EQ(rows("SELECT total_changes()"), writes_before);
}

}  // namespace
}  // namespace solvane::testing
