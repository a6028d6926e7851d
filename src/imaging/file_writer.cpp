/*
 * Buffered writing to a newly created file. write gathers bytes in buffer_ and sends them through
 * write_all when the next chunk would overflow the buffer, and finish flushes and closes the
 * descriptor. error_ holds the first failure text; once it is set, write refuses more data and
 * finish reports it.
 */
#include "imaging/file_writer.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "platform/os_error.h"

namespace solvane {

std::expected<FileWriter, std::string> FileWriter::create(const std::filesystem::path& path) {
  // O_TRUNC discards any earlier contents, and the mode 0644 is further reduced by the process
  // umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  return FileWriter(fd);
}

FileWriter::FileWriter(FileWriter&& o) noexcept = default;

FileWriter::~FileWriter() = default;

bool FileWriter::write_all(const std::uint8_t* data, size_t size) {
  if (const int err = solvane::write_all(fd_.get(), data, size); err != 0) {
    error_ = os_error_text(err);
    return false;
  }
  return true;
}

bool FileWriter::flush() {
  if (buffer_.empty()) return true;
  const bool ok = write_all(buffer_.data(), buffer_.size());
  // Cleared even after a failed write, so the same bytes are never sent twice.
  buffer_.clear();
  return ok;
}

bool FileWriter::write(const void* data, size_t size) {
  // After any failure no further bytes are accepted.
  if (!error_.empty()) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // With 8000 bytes buffered, a 500-byte write first flushes, then buffers its 500. A 10000-byte
  // write flushes and is then written directly.
  if (buffer_.size() + size > BUFFER_SIZE) {
    if (!flush()) return false;
    // Chunks at least as large as the buffer go straight to the file.
    if (size >= BUFFER_SIZE) return write_all(bytes, size);
  }
  buffer_.insert(buffer_.end(), bytes, bytes + size);
  return true;
}

std::expected<void, std::string> FileWriter::finish() {
  // The flush's result is not needed here: a failure sets error_, which the next lines report.
  if (error_.empty()) flush();
  // The descriptor is always closed. A close failure is reported only when no earlier error was
  // stored.
  if (const int err = fd_.close_checked(); err != 0 && error_.empty()) error_ = os_error_text(err);
  if (!error_.empty()) return std::unexpected(error_);
  return {};
}

}  // namespace solvane
