#pragma once
// A record of each export while it writes, kept in the application's data folder, so that what an
// export cut short by the process ending left (its ".zip.part" file, or its ".part" folder) is
// found and removed at the next start, wherever on disk it was written.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fd.h"

namespace solvane {

// The folder that holds the records: data_dir/pending-exports.
std::filesystem::path pending_exports_dir(const std::filesystem::path& data_dir);

// One running export's record: a small file in the records folder, locked for as long as the
// export runs and removed when it ends. A record that cannot be written makes the export go on
// unrecorded (it is a safety net, not a condition of exporting).
class PendingExport {
 public:
  // No record at all when `dir` is empty.
  explicit PendingExport(const std::filesystem::path& dir);
  ~PendingExport();  // removes the record
  PendingExport(const PendingExport&) = delete;
  PendingExport& operator=(const PendingExport&) = delete;

  // The part file or folder `path` is about to be created: should the process end before it is
  // recorded as created, the clean-up removes an empty file or folder there.
  void creating_zip_part(const std::filesystem::path& path);
  void creating_part_folder(const std::filesystem::path& path);
  // The part file `path` (open as `fd`) is being written.
  void zip_part(const std::filesystem::path& path, int fd);
  // The folder `path` (just created, empty) is being filled with files of these names.
  void part_folder(const std::filesystem::path& path, const std::vector<std::string>& names);

 private:
  void write(const std::string& record);
  std::filesystem::path file_;
  UniqueFd fd_;
};

// Removes from `folder` the regular files of these names (links and folders stay), then the
// folder itself when that leaves it empty.
void remove_part_folder(const std::filesystem::path& folder, const std::vector<std::string>& names);

// Removes what the exports recorded in `dir` left behind and their records, except for exports
// still running (their records are locked). A part file or folder is removed only while it is
// the very one the export created (same device, inode and birth time); in a folder only the
// recorded file names are removed, and the folder itself only when that empties it.
void remove_export_leftovers(const std::filesystem::path& dir);

}  // namespace solvane
