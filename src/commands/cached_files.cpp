/*
 * Serves a file from the cache folder as raw bytes. The requested path and the cache folder are
 * both resolved with realpath, and the file must lie inside the resolved folder. It is then read
 * through a single descriptor, opened without following a final link and checked by fstat to be a
 * regular file.
 */
#include "commands/cached_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "commands/path_inside.h"
#include "platform/fd.h"

namespace solvane {
namespace {

// Absolute, links followed, "." and ".." removed; a failure throws the OS error.
std::filesystem::path canonical_path(const std::string& path) {
  // An embedded NUL would cut the C string short, so realpath would see a different path. EINVAL
  // is raised instead.
  if (path.find('\0') != std::string::npos) throw_os_error(EINVAL);
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) throw_os_error(errno);
  std::filesystem::path out(resolved);
  std::free(resolved);
  return out;
}

// The whole content of a regular file; a folder gives EISDIR, as reading it would.
std::vector<std::uint8_t> read_regular_file(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO, which fstat then rejects. O_NOFOLLOW makes
  // the open fail if the last component is a link.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.get() < 0) throw_os_error(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw_os_error(errno);
  if (S_ISDIR(st.st_mode)) throw_os_error(EISDIR);
  if (!S_ISREG(st.st_mode)) throw Failure("Not a cached file");
  std::vector<std::uint8_t> bytes;
  // st_size only sizes the reservation. The loop reads until end of file, so the returned bytes
  // are whatever the reads delivered.
  bytes.reserve(static_cast<size_t>(st.st_size));
  std::uint8_t buf[65536];
  for (;;) {
    const ssize_t got = read_retry(fd.get(), buf, sizeof buf);
    if (got < 0) throw_os_error(errno);
    if (got == 0) break;
    bytes.insert(bytes.end(), buf, buf + got);
  }
  return bytes;
}

}  // namespace

Reply read_cached(const Invocation& inv, AppState& state) {
  const std::string path = take(read_text_arg(inv, "path"));
  const std::filesystem::path file = canonical_path(path);
  // Resolving the cache folder too means both sides of the comparison have their links followed,
  // so a cache folder reached through a link still matches.
  const std::filesystem::path cache = canonical_path(state.cache_dir.native());
  if (!path_inside(file, cache)) throw Failure("Not a cached file");
  return Reply::raw(read_regular_file(file));
}

}  // namespace solvane
