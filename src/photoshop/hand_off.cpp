/*
 * Hands a texture to the editor for a test. check_send validates the request against the database
 * and the file system. send_to_photoshop_job then checks the installation, probes through
 * osascript with a timeout that depends on whether the editor is running, writes the script to a
 * new private temporary file and has osascript run it. Failures return user-facing messages.
 */
#include "photoshop/hand_off.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "db/texture.h"
#include "names/unicode_text.h"
#include "platform/fd.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "platform/temp_files.h"
#include "platform/tool_paths.h"
#include "platform/utf8.h"

namespace solvane {
namespace {

constexpr std::string_view BLOCKED_MESSAGE =
    "macOS blocked SOLVANE from controlling Photoshop. Allow it in System Settings \u203A Privacy & Security \u203A "
    "Automation, then try again.";
constexpr std::string_view NOT_RESPONDING_MESSAGE =
    "Photoshop isn't responding. Close any open dialog in Photoshop (sign-in, update, recovery) and try again.";

bool is_running(const HandOffTools& tools) {
  // Without pgrep the editor is treated as not running.
  if (tools.pgrep.empty()) return false;
  if (run_program(tools.pgrep, {"-x", "Adobe Photoshop 2026"}).success()) return true;
  // Falls back to matching the full command line when the exact process name is not found.
  return run_program(tools.pgrep, {"-f", "Adobe Photoshop"}).success();
}

// The message for an osascript run that started but did not end well; nullopt when it did.
std::optional<std::string> osascript_failure(const ProcessResult& r) {
  // A run killed by a signal has not exited, so it also counts as a failure.
  if (r.exited && r.exit_code == 0) return std::nullopt;
  return photoshop_error_message(utf8_lossy(r.err));
}

// Writes the script to a new file that no one else can have prepared: created exclusively,
// readable only by us, never through a link.
std::expected<std::filesystem::path, std::string> write_script_file(const std::filesystem::path& folder,
                                                                    const std::string& script) {
  const std::filesystem::path file = folder / ("solvane-send-" + uuid_v4() + ".jsx");
  // O_EXCL fails if the name already exists and O_NOFOLLOW refuses a symbolic link as the final
  // component.
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return std::unexpected(os_error_text(errno));
  int error = write_all(fd.get(), script.data(), script.size());
  // A close error is reported only when the write succeeded, and an EINTR from close is ignored.
  if (const int err = fd.close_checked(); err != 0 && error == 0 && err != EINTR) error = err;
  if (error != 0) {
    ::unlink(file.c_str());
    return std::unexpected(os_error_text(error));
  }
  return file;
}

}  // namespace

HandOffTools HandOffTools::from_system() {
  const ToolPaths& paths = tool_paths();
  HandOffTools tools;
  tools.mdfind = paths.mdfind;
  tools.pgrep = paths.pgrep;
  tools.osascript = paths.osascript;
  tools.temp_folder = temp_dir();
  return tools;
}

std::expected<SendTarget, std::string> check_send(const DbHandle& db, std::string_view base, std::int64_t texture_id) {
  // The system calls would see only the text before a NUL byte.
  if (base.find('\0') != std::string_view::npos) return std::unexpected(os_error_text(EINVAL));
  std::vector<Texture> found;
  try {
    // The connection lock lives only inside the try block, so it is released before the file
    // checks.
    auto conn = db->lock();
    found = load_textures_by_ids(*conn, {texture_id});
  } catch (const db::DbError& e) {
    return std::unexpected(std::string(e.what()));
  }
  if (found.empty()) return std::unexpected("Texture not found");
  // Checks go in order: texture row, test image, then texture file, so the first missing piece
  // decides the message.
  if (!path_exists(std::filesystem::path(std::string(base))))
    return std::unexpected("The test image has moved. Drop it in again.");
  if (!path_exists(found.front().path))
    return std::unexpected("This texture's file is missing. Use Locate\u2026 to find it.");
  return SendTarget{std::move(found.front().path), std::move(found.front().title)};
}

std::string photoshop_error_message(std::string_view text) {
  // Either form of each failure selects the fixed message; any other text is passed on trimmed,
  // after a prefix.
  if (text.find("-1743") != std::string_view::npos || text.find("Not authorized") != std::string_view::npos)
    return std::string(BLOCKED_MESSAGE);
  if (text.find("-1712") != std::string_view::npos || text.find("timed out") != std::string_view::npos)
    return std::string(NOT_RESPONDING_MESSAGE);
  return "Photoshop said: " + std::string(trim_white_space(text));
}

std::expected<void, std::string> send_to_photoshop_job(std::string_view base, std::string_view texture_path,
                                                       std::string_view title, const TestParams& params,
                                                       const HandOffTools& tools) {
  // The paths are decoded lossily for the script, which is built before any tool is checked.
  const std::string script = photoshop_script(utf8_lossy(base), utf8_lossy(texture_path), title, params);

  // Installed? Without the search or the scripting tool there is no Photoshop to talk to.
  if (tools.mdfind.empty() || tools.osascript.empty()) return std::unexpected(std::string(NOT_INSTALLED_MESSAGE));
  const ProcessResult found = run_program(tools.mdfind,
                                          {"kMDItemCFBundleIdentifier == '" + std::string(PHOTOSHOP_BUNDLE_ID) + "'"});
  // Only an empty answer from a search that started means not installed; if mdfind cannot start,
  // the job goes on.
  if (found.started() && found.out.empty()) return std::unexpected(std::string(NOT_INSTALLED_MESSAGE));

  const bool running = is_running(tools);
  // The probe waits longer, 120 s instead of 20, when no running process was found.
  const int probe_timeout_s = running ? 20 : 120;
  const ProcessResult probe = run_program(tools.osascript, {"-e", probe_applescript(probe_timeout_s)});
  if (!probe.started()) return std::unexpected(os_error_text(probe.start_error));
  if (auto failure = osascript_failure(probe)) return std::unexpected(std::move(*failure));

  auto file = write_script_file(tools.temp_folder, script);
  if (!file) return std::unexpected(std::move(file.error()));
  const ProcessResult run = run_program(tools.osascript, {"-e", run_applescript(path_text(*file))});
  // When osascript cannot start, the script file is left in place.
  if (!run.started()) return std::unexpected(os_error_text(run.start_error));
  ::unlink(file->c_str());
  if (auto failure = osascript_failure(run)) return std::unexpected(std::move(*failure));
  return {};
}

}  // namespace solvane
