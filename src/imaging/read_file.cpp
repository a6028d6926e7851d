/*
 * Reads a whole file into memory, sizing the buffer from fstat but reading on until end of file,
 * and returns the system's error text for any failure.
 */
#include "imaging/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <new>

#include "platform/fd.h"
#include "platform/os_error.h"

namespace solvane {

std::expected<std::vector<std::uint8_t>, std::string> read_file_bytes(const std::filesystem::path& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(os_error_text(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_error_text(errno));
  // A directory can be opened read-only, so it is refused here with the text of EISDIR.
  if (S_ISDIR(st.st_mode)) return std::unexpected(os_error_text(EISDIR));
  std::vector<std::uint8_t> bytes;
  try {
    const size_t expected = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    // The spare 64 KiB lets the first growth step reuse the reserved block; a reported size of 0
    // starts empty and grows in 64 KiB steps.
    bytes.reserve(expected + 65536);
    bytes.resize(expected);
    size_t have = 0;
    for (;;) {
      if (have == bytes.size()) bytes.resize(bytes.size() + 65536);  // the file may have grown
      const ssize_t n = read_retry(fd.get(), bytes.data() + have, bytes.size() - have);
      if (n < 0) return std::unexpected(os_error_text(errno));
      if (n == 0) break;
      have += static_cast<size_t>(n);
    }
    // Trims the unfilled tail left by the last growth step.
    bytes.resize(have);
  } catch (const std::bad_alloc&) {
    return std::unexpected(os_error_text(ENOMEM));
  }
  return bytes;
}

}  // namespace solvane
