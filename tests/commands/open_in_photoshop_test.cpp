/*
 * Tests the command that hands texture files to an external opener program. OpenerOverride swaps
 * the opener path in the global tool table for one scope and puts the saved table back when it is
 * destroyed. A shell script written by write_script then runs in its place and records its
 * arguments or fails. The cases are no opener set, the argument list passed, and three kinds of
 * failed run.
 */
#include "commands/open_in_photoshop.h"

#include "commands/command_fixture.h"
#include "platform/tool_paths.h"

namespace solvane::testing {
namespace {

using nlohmann::json;

// Points the opener at `program` for one test and restores the table afterwards.
struct OpenerOverride {
  explicit OpenerOverride(std::filesystem::path program) : saved(tool_paths()) {
    tool_paths().open = std::move(program);
  }
  ~OpenerOverride() { tool_paths() = saved; }
  ToolPaths saved;
};

std::filesystem::path write_script(const std::filesystem::path& p, const std::string& body) {
  write_file(p, "#!/bin/sh\n" + body);
  // owner_all sets the execute bit, without which the script could not be run.
  std::filesystem::permissions(p, std::filesystem::perms::owner_all);
  return p;
}

TEST_F(CommandTest, OpenInPhotoshopRunsNothingWithoutPhotoshop) {
  // With no opener set, a known texture gets the not-installed error, while ids that match no
  // texture answer null with nothing run.
  ASSERT_TRUE(tool_paths().open.empty());
  const auto a = add_texture("A");
  EXPECT_EQ(call("open_in_photoshop", json{{"ids", {a}}}),
            "error: Couldn't open Photoshop: Photoshop isn't installed on this computer.");
  EXPECT_EQ(call("open_in_photoshop", R"({"ids":[404]})"), "null");
}

TEST_F(CommandTest, OpenInPhotoshopHandsEveryPathToTheOpener) {
  const auto a = add_texture("A");
  const auto b = add_texture("B");
  const auto log_file = dir / "opener.log";
  OpenerOverride opener(write_script(dir / "open", "printf '%s\\n' \"$@\" > '" + log_file.string() + "'\n"));

  // Unknown ids are dropped while duplicates and the given order are kept, after the fixed
  // arguments -b and a bundle id.
  EXPECT_EQ(call("open_in_photoshop", json{{"ids", {b, 404, a, b}}}), "null");
  const std::string pa = (dir / "images/texture-1.jpg").string();
  const std::string pb = (dir / "images/texture-2.jpg").string();
  EXPECT_EQ(read_file(log_file), "-b\ncom.adobe.Photoshop\n" + pb + "\n" + pa + "\n" + pb + "\n");

  std::filesystem::remove(log_file);
  EXPECT_EQ(call("open_in_photoshop", R"({"ids":[404]})"), "null");
  EXPECT_FALSE(std::filesystem::exists(log_file));  // no path: nothing started
}

TEST_F(CommandTest, OpenInPhotoshopReportsTheOpenersFailure) {
  const auto a = add_texture("A");
  {
    // The opener's stderr becomes the detail, trimmed of surrounding whitespace, and the byte that
    // is not valid UTF-8 comes back as a replacement sequence.
    OpenerOverride opener(
        write_script(dir / "open-fails", "printf '  Unable to find application \\377 \\n' >&2\nexit 1\n"));
    EXPECT_EQ(call("open_in_photoshop", json{{"ids", {a}}}),
              "error: Couldn't open Photoshop: Unable to find application \xef\xbf\xbd");
  }
  {
    // A run killed by a signal leaves the detail empty.
    OpenerOverride opener(write_script(dir / "open-killed", "kill -9 $$\n"));
    EXPECT_EQ(call("open_in_photoshop", json{{"ids", {a}}}), "error: Couldn't open Photoshop: ");
  }
  {
    // A program that cannot be started reports only the OS error, without the Couldn't open
    // prefix.
    OpenerOverride opener(dir / "no-such-program");
    EXPECT_EQ(call("open_in_photoshop", json{{"ids", {a}}}), "error: No such file or directory (os error 2)");
  }
}

}  // namespace
}  // namespace solvane::testing
