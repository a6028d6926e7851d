/*
 * Implements the descriptor handle and the read and write loops that retry over the raw system
 * calls.
 */
#include "platform/fd.h"

#include <unistd.h>

#include <cerrno>

namespace solvane {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // The self-move check keeps the handle from closing the descriptor it owns.
  if (this != &other) reset(other.release());
  return *this;
}

int UniqueFd::release() noexcept {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::reset(int fd) noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int UniqueFd::close_checked() noexcept {
  // Releasing first empties the handle even when close fails.
  const int fd = release();
  if (fd < 0) return 0;
  return ::close(fd) == 0 ? 0 : errno;
}

ssize_t read_retry(int fd, void* buf, size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd, buf, n);
    if (got >= 0 || errno != EINTR) return got;
  }
}

int write_all(int fd, const void* data, size_t n) {
  const char* at = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t done = ::write(fd, at, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A short write advances past the bytes taken and asks again for the rest.
    at += done;
    n -= static_cast<size_t>(done);
  }
  return 0;
}

}  // namespace solvane
