#pragma once
// Reading the user's files safely: an open never blocks, only regular files pass, and no read
// goes past the size the file had when it was opened.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/fd.h"

namespace solvane {

// The text for a FIFO, socket or device where a file was expected.
inline constexpr const char* NOT_A_REGULAR_FILE = "Not a regular file";

struct OpenFailure {
  // Something exists there but is no regular file (a folder, FIFO, socket or device).
  bool not_regular = false;
  // The operating system's error text, or NOT_A_REGULAR_FILE; a folder gives EISDIR's text.
  std::string text;
};

class RegularFile {
 public:
  RegularFile(UniqueFd fd, const struct stat& status) : fd_(std::move(fd)), status_(status) {}

  int fd() const { return fd_.get(); }
  const struct stat& status() const { return status_; }
  // The size at opening: reads stop there even when the file has grown since.
  std::uint64_t size() const { return static_cast<std::uint64_t>(status_.st_size); }

  // Up to `n` bytes from `offset`, fewer only at the (checked) end of the file. Returns the
  // number read, or -1 with errno set.
  ssize_t read_at(std::uint64_t offset, void* buf, std::size_t n) const;
  // The whole content, at most size() bytes; the OS error text on failure.
  std::expected<std::vector<std::uint8_t>, std::string> read_all() const;

 private:
  UniqueFd fd_;
  struct stat status_;
};

// Opens `path` for reading, following links, without blocking: a FIFO without a writer, a
// device or a socket neither stalls the open nor passes.
std::expected<RegularFile, OpenFailure> open_regular_file(const std::filesystem::path& path);

}  // namespace solvane
