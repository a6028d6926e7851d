#include "export/file_copy.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/fd.h"
#include "platform/os_error.h"
#include "platform/regular_file.h"

namespace solvane {
namespace {

// Closes now and reports a failed close (a delayed write error) as an OS error.
void close_or_throw(UniqueFd& fd) {
  const int err = fd.close_checked();
  if (err != 0 && err != EINTR) throw_os_error(err);
}

void write_or_throw(int fd, const char* data, size_t size) {
  if (const int err = write_all(fd, data, size); err != 0) throw_os_error(err);
}

void copy_by_reading(int in, int out) {
  char buf[8192];
  for (;;) {
    const ssize_t n = read_retry(in, buf, sizeof buf);
    if (n < 0) throw_os_error(errno);
    if (n == 0) return;
    write_or_throw(out, buf, static_cast<size_t>(n));
  }
}

// Copies the contents: a clone first, then in-kernel copying, then plain reads and writes.
void copy_contents(int in, int out) {
  if (::ioctl(out, FICLONE, in) == 0) return;
  bool copied_any = false;
  for (;;) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n > 0) {
      copied_any = true;
      continue;
    }
    if (n == 0) return;
    if (errno == EINTR) continue;
    const bool unsupported = errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL;
    if (!unsupported || copied_any) throw_os_error(errno);
    break;
  }
  copy_by_reading(in, out);
}

// Copies the extended attributes this process may read and write; those the target's file
// system or the permissions refuse are skipped, as the desktop copy does.
void copy_xattrs(int in, int out) {
  ssize_t size = ::flistxattr(in, nullptr, 0);
  if (size <= 0) return;
  std::vector<char> names(static_cast<size_t>(size));
  size = ::flistxattr(in, names.data(), names.size());
  if (size <= 0) return;
  std::vector<char> value;
  for (size_t i = 0; i < static_cast<size_t>(size);) {
    const std::string name(names.data() + i);
    i += name.size() + 1;
    const ssize_t len = ::fgetxattr(in, name.c_str(), nullptr, 0);
    if (len < 0) continue;
    value.resize(static_cast<size_t>(len));
    const ssize_t got = ::fgetxattr(in, name.c_str(), value.data(), value.size());
    if (got < 0) continue;
    ::fsetxattr(out, name.c_str(), value.data(), static_cast<size_t>(got), 0);
  }
}

}  // namespace

void copy_file_exclusive(const std::filesystem::path& source, const std::filesystem::path& target) {
  // A FIFO or device in a texture's place is refused rather than waited on or read for ever.
  const auto in = open_regular_file(source);
  if (!in) throw Failure(in.error().text);
  UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) throw_os_error(errno);
  copy_contents(in->fd(), out.get());
  copy_xattrs(in->fd(), out.get());
  if (::fchmod(out.get(), in->status().st_mode & 07777) != 0) throw_os_error(errno);
  close_or_throw(out);
}

void write_new_file(const std::filesystem::path& target, std::string_view bytes) {
  UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (out.get() < 0) throw_os_error(errno);
  write_or_throw(out.get(), bytes.data(), bytes.size());
  close_or_throw(out);
}

}  // namespace solvane
