#pragma once
// Buffered reads and seeks on an open file, never past the size it had when it was opened:
// decoders read what the image needs from here, never the whole file into memory.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/regular_file.h"

namespace solvane {

class FileReader {
 public:
  // `buffer`: bytes read ahead at a time (reads at least that long go straight to the caller).
  explicit FileReader(const RegularFile& file, std::size_t buffer = 1 << 16) : file_(file), buffer_(buffer) {}
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  std::uint64_t size() const { return file_.size(); }
  std::uint64_t position() const { return start_ + at_; }
  bool at_end() const { return position() >= size(); }

  // Up to `n` bytes; fewer only at the end of the file or when reading fails.
  std::size_t read_some(void* out, std::size_t n);
  // Exactly `n` bytes, or false.
  bool read(void* out, std::size_t n) { return read_some(out, n) == n; }
  // Moves to `pos` (at most the size); false when it lies beyond.
  bool seek(std::uint64_t pos);
  bool skip(std::int64_t n);
  // The next byte, or -1 at the end.
  int byte() {
    if (at_ == end_ && !fill()) return -1;
    return buf_[at_++];
  }

 private:
  bool fill();

  const RegularFile& file_;
  std::size_t buffer_;
  std::unique_ptr<std::uint8_t[]> buf_;
  std::uint64_t start_ = 0;  // file offset of buf_[0]
  std::size_t at_ = 0, end_ = 0;
};

}  // namespace solvane
