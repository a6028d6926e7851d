#pragma once
// File descriptors: an owning handle and the read/write loops that retry on EINTR.
#include <sys/types.h>

#include <cstddef>

namespace solvane {

// Owns one file descriptor (or none, -1) and closes it on destruction. Move-only.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const noexcept { return fd_; }
  // Gives up ownership without closing; the handle is empty afterwards.
  int release() noexcept;
  // Closes the current descriptor (a failed close is ignored) and takes `fd`.
  void reset(int fd = -1) noexcept;
  // Closes now and returns 0 or the errno of a failed close (a delayed write error, or EINTR,
  // after which Linux has released the descriptor all the same). The handle is empty afterwards;
  // an empty handle gives 0.
  [[nodiscard]] int close_checked() noexcept;

 private:
  int fd_ = -1;
};

// read(2) retried while it is interrupted: bytes read, 0 at the end, or -1 with errno set.
ssize_t read_retry(int fd, void* buf, size_t n);

// Writes all `n` bytes, retrying interrupted and short writes. Returns 0, or the errno of the
// write that failed.
int write_all(int fd, const void* data, size_t n);

}  // namespace solvane
