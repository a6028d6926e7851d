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

#include "platform/os_error.h"

namespace solvane {
namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  // Closes now and reports a failed close (a delayed write error) as an OS error.
  void close_checked() {
    const int rc = ::close(fd);
    fd = -1;
    if (rc != 0 && errno != EINTR) throw_os_error(errno);
  }
};

void write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_os_error(errno);
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void copy_by_reading(int in, int out) {
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_os_error(errno);
    }
    if (n == 0) return;
    write_all(out, buf, static_cast<size_t>(n));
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
  Fd in{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) throw_os_error(errno);
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) throw_os_error(errno);
  if (S_ISDIR(st.st_mode)) throw_os_error(EISDIR);
  Fd out{::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
  if (out.fd < 0) throw_os_error(errno);
  copy_contents(in.fd, out.fd);
  copy_xattrs(in.fd, out.fd);
  if (::fchmod(out.fd, st.st_mode & 07777) != 0) throw_os_error(errno);
  out.close_checked();
}

void write_new_file(const std::filesystem::path& target, std::string_view bytes) {
  Fd out{::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)};
  if (out.fd < 0) throw_os_error(errno);
  write_all(out.fd, bytes.data(), bytes.size());
  out.close_checked();
}

}  // namespace solvane
