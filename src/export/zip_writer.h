#pragma once
// Streams a ZIP archive into an open file through minizip: members are written one after the
// other with their method, ZIP64 option, the fixed DOS date 1980-01-01 00:00, Unix mode 0644
// and UTF-8 names. Failures throw Failure with the operating system's or the writer's text.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace solvane {

class ZipWriter {
 public:
  enum class Method { Stored, Deflated };

  // Takes over `fd` (open for writing, empty); all output goes through an 8192-byte buffer.
  explicit ZipWriter(int fd);
  ~ZipWriter();  // closes the file without finishing the archive when finish() did not run
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  void begin_member(const std::string& name, Method method, bool zip64);
  void write(std::string_view data);
  void end_member();
  // Copies the file at `source` into a new stored member, 8192 bytes at a time.
  void add_file(const std::string& name, const std::filesystem::path& source, bool zip64);
  // Writes the central directory, flushes and closes the file.
  void finish();

  struct Stream;

 private:
  [[noreturn]] void fail(int code) const;
  std::unique_ptr<Stream> stream_;
  void* zip_ = nullptr;
};

}  // namespace solvane
