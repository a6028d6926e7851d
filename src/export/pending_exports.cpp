#include "export/pending_exports.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string_view>
#include <system_error>

#include "platform/temp_files.h"

namespace solvane {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view RECORD_EXTENSION = ".export";
// A record is written under this name and renamed once it is locked, so that the clean-up never
// takes a record whose export has not locked it yet.
constexpr std::string_view NEW_EXTENSION = ".new";

// Fields are separated by NUL bytes: paths may hold any other byte.
std::string fields(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    out += p;
    out += '\0';
  }
  return out;
}

std::vector<std::string> split_fields(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t nul; (nul = text.find('\0', at)) != std::string::npos; at = nul + 1)
    out.push_back(text.substr(at, nul - at));
  return out;
}

// Device, inode and, where the file system keeps it, the birth time: an inode number freed by a
// removal is soon given to a new file, so the number alone could name someone else's file.
std::string identity_of(int dirfd, const char* path, int flags, mode_t kind) {
  struct statx st {};
  if (::statx(dirfd, path, flags | AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME, &st) != 0) return {};
  if ((st.stx_mode & S_IFMT) != kind) return {};
  std::string id = std::to_string(st.stx_dev_major) + ":" + std::to_string(st.stx_dev_minor) + ":" +
                   std::to_string(st.stx_ino);
  if (st.stx_mask & STATX_BTIME)
    id += ":" + std::to_string(st.stx_btime.tv_sec) + "." + std::to_string(st.stx_btime.tv_nsec);
  return id;
}

std::string identity(int fd, mode_t kind) { return identity_of(fd, "", AT_EMPTY_PATH, kind); }

// The identity of what `path` names itself (links are not followed), or "" when it is not of
// the kind given (S_IFREG or S_IFDIR).
std::string identity_at(const fs::path& path, mode_t kind) { return identity_of(AT_FDCWD, path.c_str(), 0, kind); }

std::string read_whole(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read_retry(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  return out;
}

}  // namespace

void remove_part_folder(const fs::path& folder, const std::vector<std::string>& names) {
  const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) return;
  for (const auto& name : names) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(dir.get(), name.c_str(), 0);
  }
  ::rmdir(folder.c_str());
}

namespace {

// Acts on one record of an export that is no longer running.
void remove_recorded(const std::vector<std::string>& record) {
  if (record.size() < 3) return;
  const std::string& kind = record[0];
  const fs::path path(record[1]);
  if (record[2].empty()) {
    // Ended between creating it and recording it: nothing was written into it yet.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (kind == "zip" && S_ISREG(st.st_mode) && st.st_size == 0) ::unlink(path.c_str());
    if (kind == "folder" && S_ISDIR(st.st_mode)) ::rmdir(path.c_str());
    return;
  }
  if (kind == "zip") {
    if (identity_at(path, S_IFREG) == record[2]) ::unlink(path.c_str());
  } else if (kind == "folder") {
    if (identity_at(path, S_IFDIR) == record[2])
      remove_part_folder(path, std::vector<std::string>(record.begin() + 3, record.end()));
  }
}

bool older_than_a_minute(const fs::path& p) {
  std::error_code ec;
  const auto written = fs::last_write_time(p, ec);
  return !ec && fs::file_time_type::clock::now() - written > std::chrono::minutes(1);
}

}  // namespace

fs::path pending_exports_dir(const fs::path& data_dir) { return data_dir / "pending-exports"; }

PendingExport::PendingExport(const fs::path& dir) {
  if (dir.empty()) return;
  std::error_code ec;
  fs::create_directories(dir, ec);
  const std::string stem = uuid_v4();
  const fs::path fresh = dir / (stem + std::string(NEW_EXTENSION));
  UniqueFd fd(::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return;
  fs::path record = dir / (stem + std::string(RECORD_EXTENSION));
  if (::flock(fd.get(), LOCK_EX) != 0 || ::rename(fresh.c_str(), record.c_str()) != 0) {
    ::unlink(fresh.c_str());
    return;
  }
  file_ = std::move(record);
  fd_ = std::move(fd);
}

PendingExport::~PendingExport() {
  if (fd_.get() < 0) return;
  ::unlink(file_.c_str());  // before the lock goes with the descriptor
}

void PendingExport::write(const std::string& record) {
  if (fd_.get() < 0) return;
  // Written in place: a record cut short names no identity and is dropped by the clean-up.
  if (::ftruncate(fd_.get(), 0) != 0) return;
  if (::pwrite(fd_.get(), record.data(), record.size(), 0) != static_cast<ssize_t>(record.size())) return;
}

void PendingExport::creating_zip_part(const fs::path& path) { write(fields({"zip", path.native(), ""})); }

void PendingExport::creating_part_folder(const fs::path& path) { write(fields({"folder", path.native(), ""})); }

void PendingExport::zip_part(const fs::path& path, int fd) {
  write(fields({"zip", path.native(), identity(fd, S_IFREG)}));
}

void PendingExport::part_folder(const fs::path& path, const std::vector<std::string>& names) {
  const UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) return;
  std::vector<std::string> parts = {"folder", path.native(), identity(dir.get(), S_IFDIR)};
  parts.insert(parts.end(), names.begin(), names.end());
  write(fields(parts));
}

void remove_export_leftovers(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  for (const auto& entry : it) {
    const fs::path p = entry.path();
    const std::string ext = p.extension().native();
    if (ext != RECORD_EXTENSION && ext != NEW_EXTENSION) continue;
    const UniqueFd fd(::open(p.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) continue;
    // A running export holds its record locked.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (ext == NEW_EXTENSION) {
      // Left by an export killed before it could lock it; a young one may be about to be locked.
      if (older_than_a_minute(p)) ::unlink(p.c_str());
      continue;
    }
    remove_recorded(split_fields(read_whole(fd.get())));
    ::unlink(p.c_str());
  }
}

}  // namespace solvane
