#pragma once
// A temporary library with its shared handles and a real import worker fed through the queue.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "import/import_status.h"
#include "import/worker.h"
#include "support/test_support.h"

namespace solvane::testing {

struct TextureRow {
  std::int64_t id = 0;
  std::string path;
  std::string hash;
  std::string title;
  std::string file_name;
  std::string format;
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
  std::int64_t file_size = 0;
  std::optional<std::int64_t> mtime;
  std::int64_t imported_at = 0;
  std::optional<std::string> category;
  std::optional<std::string> category_source;
  std::int64_t missing = 0;
  std::vector<std::string> tags;  // sorted
};

class TempLibrary {
  TempDir dir_;  // first: the handles below are made inside it

 public:
  TempLibrary();

  // Where test files go (inside the temporary folder, beside the database).
  std::filesystem::path files() const { return dir_.path() / "files"; }
  ImportShares shares() const;

  // Sends the requests through a fresh queue to a real worker thread and returns once the
  // worker has handled every one of them.
  void run(std::vector<ImportRequest> requests) const;
  void import(std::vector<std::filesystem::path> paths) const { run({Import{std::move(paths)}}); }

  ImportStatus status() const { return snapshot(progress); }
  // Every texture row, ordered by path.
  std::vector<TextureRow> rows() const;
  std::vector<std::int64_t> take_dirty() const;
  void exec(const std::string& sql) const;

  DbHandle db;
  DirtyHandle dirty_ids;
  ProgressHandle progress;
  std::shared_ptr<ThreadPool> pool;
};

// Writes a WIDTHxHEIGHT image with ImageMagick; `format` prefixes the output ("TIFF64:", "").
void make_image(const std::filesystem::path& file, int width, int height, const std::vector<std::string>& extra = {},
                const std::string& format = "");

}  // namespace solvane::testing
