/*
 * Reads files through a descriptor that is opened without blocking and checked by fstat. Every
 * read is capped at the size fstat reported, so a growing file is read only up to its length at
 * opening.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "platform/os_error.h"

namespace solvane {

ssize_t RegularFile::read_at(std::uint64_t offset, void* buf, std::size_t n) const {
  // With size 10, offset 8 and n of 1 MiB, the request shrinks to 2 bytes; an offset at or past
  // the end reads nothing.
  if (offset >= size()) return 0;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size() - offset));
  auto* at = static_cast<std::uint8_t*>(buf);
  std::size_t done = 0;
  while (done < n) {
    // pread may return fewer bytes than asked, so the loop continues at offset + done until n
    // bytes have come.
    const ssize_t got = ::pread(fd_.get(), at + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;  // the file shrank
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

std::expected<std::vector<std::uint8_t>, std::string> RegularFile::read_all() const {
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(size()));
  } catch (const std::bad_alloc&) {
    return std::unexpected(os_error_text(ENOMEM));
  }
  const ssize_t got = read_at(0, bytes.data(), bytes.size());
  if (got < 0) return std::unexpected(os_error_text(errno));
  // A file that shrank after opening yields fewer bytes than size(), so the vector is cut to what
  // was read.
  bytes.resize(static_cast<std::size_t>(got));
  return bytes;
}

std::expected<RegularFile, OpenFailure> open_regular_file(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer, for ever. It changes nothing
  // for the reads of a regular file.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return std::unexpected(OpenFailure{false, os_error_text(errno)});
  struct stat st {};
  // fstat runs on the open descriptor rather than the path, so the checks apply to the object
  // actually opened.
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(OpenFailure{false, os_error_text(errno)});
  if (S_ISDIR(st.st_mode)) return std::unexpected(OpenFailure{true, os_error_text(EISDIR)});
  if (!S_ISREG(st.st_mode)) return std::unexpected(OpenFailure{true, NOT_A_REGULAR_FILE});
  return RegularFile(std::move(fd), st);
}

}  // namespace solvane
