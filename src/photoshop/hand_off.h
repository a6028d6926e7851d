#pragma once
// Sending a texture with its placement to Photoshop: the checks before, the external programs
// (mdfind, pgrep, osascript), the temporary script file and the messages for their failures.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "db/db_handle.h"
#include "photoshop/script.h"

namespace solvane {

inline constexpr std::string_view NOT_INSTALLED_MESSAGE = "Photoshop isn't installed on this computer.";

// Where the hand-off finds its programs and its temporary folder. The programs run without a
// time-out of their own; the AppleScript texts carry theirs (20 or 120 s probe, 300 s script).
struct HandOffTools {
  std::filesystem::path mdfind;  // empty: not on this system
  std::filesystem::path pgrep;
  std::filesystem::path osascript;  // empty: not on this system
  std::filesystem::path temp_folder;

  // The process-wide tool table and the system temporary folder.
  static HandOffTools from_system();
};

// The texture to send, as the command found it.
struct SendTarget {
  std::string texture_path;
  std::string title;
};

// The command's checks, in order: a NUL byte in `base`, the texture (under the database lock),
// the test image's file, the texture's file. The error is the message for the first that fails.
std::expected<SendTarget, std::string> check_send(const DbHandle& db, std::string_view base, std::int64_t texture_id);

// Maps an osascript standard error to the message shown to the user.
std::string photoshop_error_message(std::string_view stderr_text);

// Generates the script, makes sure Photoshop is installed and answers, and runs the script in
// it. The temporary script file is removed once osascript has run.
std::expected<void, std::string> send_to_photoshop_job(std::string_view base, std::string_view texture_path,
                                                       std::string_view title, const TestParams& params,
                                                       const HandOffTools& tools = HandOffTools::from_system());

}  // namespace solvane
