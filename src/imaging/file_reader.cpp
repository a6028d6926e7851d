/*
 * Implements FileReader's buffered reading. start_ is the file offset of the buffer's first byte,
 * at_ is the read position within the buffer, and end_ is the number of bytes it holds. read_some
 * copies from the buffer and refills it through fill, or reads a large remainder straight into the
 * caller's memory. seek keeps the buffer when the target lies inside it.
 */
#include "imaging/file_reader.h"

#include <algorithm>
#include <cstring>

namespace solvane {

std::size_t FileReader::read_some(void* out, std::size_t n) {
  auto* to = static_cast<std::uint8_t*>(out);
  std::size_t done = 0;
  while (done < n) {
    if (at_ == end_) {
      // Large reads go straight to the caller's memory.
      if (n - done >= buffer_) {
        // start_ moves to the current position before the direct read, so position() stays correct
        // with the buffer emptied.
        start_ += at_;
        at_ = end_ = 0;
        const ssize_t got = file_.read_at(start_, to + done, n - done);
        // Zero bytes or an error ends the loop, and the caller gets the shorter count.
        if (got <= 0) break;
        start_ += static_cast<std::uint64_t>(got);
        done += static_cast<std::size_t>(got);
        continue;
      }
      if (!fill()) break;
    }
    const std::size_t take = std::min(n - done, end_ - at_);
    std::memcpy(to + done, buf_.get() + at_, take);
    at_ += take;
    done += take;
  }
  return done;
}

bool FileReader::seek(std::uint64_t pos) {
  if (pos > size()) return false;
  // A target equal to start_ + end_ is kept: at_ then equals end_, and the next read refills from
  // there.
  if (pos >= start_ && pos <= start_ + end_) {
    at_ = static_cast<std::size_t>(pos - start_);
  } else {
    // A target outside the buffer drops it, and nothing is read until the next read.
    start_ = pos;
    at_ = end_ = 0;
  }
  return true;
}

bool FileReader::skip(std::int64_t n) {
  const std::uint64_t here = position();
  // -(n + 1) + 1 gives the magnitude of n without overflowing, even for the most negative int64.
  // For example, n = -5 gives 5, which is refused when the position is below 5.
  if (n < 0 && static_cast<std::uint64_t>(-(n + 1)) + 1 > here) return false;
  return seek(here + static_cast<std::uint64_t>(n));
}

bool FileReader::fill() {
  start_ += at_;
  at_ = end_ = 0;
  // The buffer is allocated, uninitialised, on the first fill only, so a reader that only makes
  // large direct reads never allocates it.
  if (!buf_) buf_ = std::make_unique_for_overwrite<std::uint8_t[]>(buffer_);
  const ssize_t got = file_.read_at(start_, buf_.get(), buffer_);
  if (got <= 0) return false;
  end_ = static_cast<std::size_t>(got);
  return true;
}

}  // namespace solvane
