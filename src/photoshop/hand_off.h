#pragma once
// Sending a texture with its placement to Photoshop: the checks before, the external programs
// (mdfind, pgrep, osascript), the temporary script file and the messages for their failures.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "db/dirty_ids.h"
#include "photoshop/script.h"

namespace solvane {

inline constexpr std::string_view NOT_INSTALLED_MESSAGE = "Photoshop isn't installed on this computer.";

// Where the hand-off finds its programs and its temporary folder, and how long each program may
// run before it is killed. The limits only stop programs that hang: they lie beyond the
// AppleScript time-outs (20 or 120 seconds for the probe, 300 for the script).
struct HandOffTools {
  std::filesystem::path mdfind;     // empty: not on this system
  std::filesystem::path pgrep;
  std::filesystem::path osascript;  // empty: not on this system
  std::filesystem::path temp_folder;
  int lookup_limit_ms = 30000;          // mdfind, pgrep
  int probe_running_limit_ms = 50000;   // probe with Photoshop running (T = 20 s)
  int probe_starting_limit_ms = 150000; // probe with Photoshop not running (T = 120 s)
  int run_limit_ms = 330000;            // the script run

  // The process-wide tool table and the system temporary folder.
  static HandOffTools from_system();
};

// The texture to send, as the command found it.
struct SendTarget {
  std::string texture_path;
  std::string title;
};

// The command's checks, in order: the texture (under the database lock), the test image's
// file, the texture's file. The error is the message for the first that fails.
std::expected<SendTarget, std::string> check_send(const DbHandle& db, std::string_view base, std::int64_t texture_id);

// Maps an osascript standard error to the message shown to the user.
std::string photoshop_error_message(std::string_view stderr_text);

// Generates the script, makes sure Photoshop is installed and answers, and runs the script in
// it. The temporary script file is removed once osascript has run.
std::expected<void, std::string> send_to_photoshop_job(std::string_view base, std::string_view texture_path,
                                                       std::string_view title, const TestParams& params,
                                                       const HandOffTools& tools = HandOffTools::from_system());

}  // namespace solvane
