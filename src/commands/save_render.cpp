#include "commands/save_render.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "commands/base64.h"
#include "platform/fd.h"
#include "platform/temp_files.h"

namespace solvane {
namespace {

// Writes the bytes straight into `dest`, created or truncated. Only for places where no
// temporary file can stand beside it; the bytes are complete before the file is opened.
void write_in_place(const std::filesystem::path& dest, const std::vector<std::uint8_t>& bytes) {
  UniqueFd fd(::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) throw_os_error(errno);
  if (const int err = write_all(fd.get(), bytes.data(), bytes.size()); err != 0) throw_os_error(err);
  if (const int err = fd.close_checked(); err != 0) throw_os_error(err);
}

bool permission_error(int err) { return err == EACCES || err == EPERM; }

}  // namespace

void replace_file_contents(const std::filesystem::path& dest, const std::vector<std::uint8_t>& bytes) {
  if (dest.native().find('\0') != std::string::npos) throw_os_error(EINVAL);
  const std::filesystem::path folder = dest.has_parent_path() ? dest.parent_path() : std::filesystem::path(".");
  const std::filesystem::path temp = folder / (".solvane-" + uuid_v4() + ".part");

  // Created exclusively and never through a link, so nothing else is overwritten.
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd.get() < 0) {
    // A folder the user may not write can still hold a file the user may write.
    if (permission_error(errno)) return write_in_place(dest, bytes);
    throw_os_error(errno);
  }
  // Closes the file if it is still open, removes it and throws `err`.
  const auto fail = [&](int err) {
    fd.reset();
    ::unlink(temp.c_str());
    throw_os_error(err);
  };
  if (const int err = write_all(fd.get(), bytes.data(), bytes.size()); err != 0) fail(err);
  // A replaced file keeps its permission bits.
  struct stat existing {};
  if (::stat(dest.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
      ::fchmod(fd.get(), existing.st_mode & 07777) != 0)
    fail(errno);
  // On disk before it replaces anything; file systems without fsync are taken as they are.
  if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != ENOTSUP) fail(errno);
  if (const int err = fd.close_checked(); err != 0) fail(err);
  if (::rename(temp.c_str(), dest.c_str()) != 0) {
    const int err = errno;
    if (!permission_error(err)) fail(err);
    // A sticky folder forbids replacing another user's file that the user may still write.
    ::unlink(temp.c_str());
    write_in_place(dest, bytes);
  }
}

Reply save_render(const Invocation& inv, AppState&) {
  const std::string dest = take(read_text_arg(inv, "dest"));
  const std::string data = take(read_text_arg(inv, "dataB64"));
  auto bytes = decode_base64(data);
  if (!bytes) throw Failure(std::move(bytes.error()));
  replace_file_contents(dest, *bytes);
  return Reply::null();
}

}  // namespace solvane
