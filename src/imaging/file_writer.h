#pragma once
// A file created at its final name (replacing any earlier file) and written through an 8 KiB
// buffer. Errors are kept as "<description> (os error N)" texts.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fd.h"

namespace solvane {

class FileWriter {
 public:
  static constexpr size_t BUFFER_SIZE = 8192;

  // Creates or truncates the file.
  static std::expected<FileWriter, std::string> create(const std::filesystem::path& path);
  FileWriter(FileWriter&& o) noexcept;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  ~FileWriter();

  // Buffers `size` bytes; false once a write has failed (see error()).
  bool write(const void* data, size_t size);
  // Writes what is buffered and closes the file.
  std::expected<void, std::string> finish();
  const std::string& error() const { return error_; }

 private:
  explicit FileWriter(int fd) : fd_(fd) { buffer_.reserve(BUFFER_SIZE); }
  bool flush();
  bool write_all(const std::uint8_t* data, size_t size);

  UniqueFd fd_;
  std::vector<std::uint8_t> buffer_;
  std::string error_;
};

}  // namespace solvane
