#include "export/kit_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>

#include "export/contents_text.h"
#include "export/export_names.h"
#include "export/file_copy.h"
#include "export/file_name_template.h"
#include "export/zip_writer.h"
#include "json/json_writer.h"
#include "platform/fd.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/utf8.h"

namespace solvane {
namespace {

namespace fs = std::filesystem;

struct Gathered {
  Kit kit;
  std::vector<Texture> textures;
};

Gathered gather(const DbHandle& db, std::int64_t kit_id) {
  auto conn = db->lock();
  std::optional<Kit> kit = find_kit(*conn, kit_id);
  if (!kit) throw Failure("Kit not found");
  std::vector<Texture> textures = load_textures_by_ids(*conn, kit->texture_ids);
  conn.unlock();
  if (textures.empty()) throw Failure("This kit has no textures");
  return {std::move(*kit), std::move(textures)};
}

// A part file that one export of this process is writing, known by its file (device and inode)
// whatever path named it: a second export whose part file is the same file is refused before it
// truncates it, since the two would write over each other and one would rename the mixed
// archive onto its destination. The claim lasts until the archive is renamed or given up.
class PartFileClaim {
 public:
  // Opens the part file for writing (created with 0666 before the creation mask; a link in its
  // place is not followed, since the file it names would be overwritten), claims it, and only
  // then empties a stale one. Throws Failure.
  explicit PartFileClaim(const fs::path& part) {
    // The file opened may be renamed onto its destination by the export that wrote it before
    // this one claims it; it is then that archive, not the part file, and is let go.
    for (int attempt = 0; attempt < 3 && !claimed_.held(); ++attempt) {
      fd_.reset(::open(part.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
      if (fd_.get() < 0) throw_os_error(errno);
      struct stat opened {};
      if (::fstat(fd_.get(), &opened) != 0) throw_os_error(errno);
      if (!claimed_.take({opened.st_dev, opened.st_ino}))
        throw Failure("Another export is already writing " + path_text(part));
      struct stat there {};
      if (::lstat(part.c_str(), &there) == 0 && there.st_dev == opened.st_dev && there.st_ino == opened.st_ino) break;
      claimed_.let_go();
    }
    if (!claimed_.held()) throw Failure("Another export is already writing " + path_text(part));
    if (::ftruncate(fd_.get(), 0) != 0) throw_os_error(errno);
  }

  // Hands the open file over (to the archive writer, which closes it); the claim stays.
  int take_fd() { return fd_.release(); }

 private:
  // The process's claimed files; one entry while its owner lives (also when the constructor
  // throws after taking it).
  class Claimed {
   public:
    Claimed() = default;
    Claimed(const Claimed&) = delete;
    Claimed& operator=(const Claimed&) = delete;
    ~Claimed() { let_go(); }
    bool held() const { return file_.has_value(); }
    void let_go() {
      if (!file_) return;
      std::lock_guard lock(mutex());
      files().erase(*file_);
      file_.reset();
    }
    // False when another claim holds `file`.
    bool take(std::pair<dev_t, ino_t> file) {
      std::lock_guard lock(mutex());
      if (!files().insert(file).second) return false;
      file_ = file;
      return true;
    }

   private:
    static std::mutex& mutex() {
      static std::mutex m;
      return m;
    }
    static std::set<std::pair<dev_t, ino_t>>& files() {
      static std::set<std::pair<dev_t, ino_t>> f;
      return f;
    }
    std::optional<std::pair<dev_t, ino_t>> file_;
  };

  UniqueFd fd_;
  Claimed claimed_;
};

// Writes the archive to the part file beside `dest` (trailing separators ignored), then renames
// it to `dest`, replacing an earlier archive there. Returns the path written. After a failure
// the part file stays and `dest` is untouched.
fs::path write_zip(const EventEmitter& emit, const Kit& kit, const std::vector<ExportEntry>& entries,
                   const std::string& contents, const ExportOptions& options) {
  const fs::path dest(without_trailing_slashes(fs::path(options.dest)));
  const fs::path part = zip_part_path(dest);
  PartFileClaim claim(part);
  {
    const int fd = claim.take_fd();
    const std::string folder = sanitize_file_name(kit.name);
    ZipWriter zip(fd);
    const std::uint64_t total = entries.size();
    std::uint64_t done = 0;
    for (const ExportEntry& entry : entries) {
      zip.add_file(folder + "/" + entry.export_name, entry.source_path, true);
      emit_export_progress(emit, ++done, total);
    }
    if (options.includeContents) {
      zip.begin_member(folder + "/" + std::string(CONTENTS_FILE_NAME), ZipWriter::Method::Deflated, false);
      zip.write(contents);
      zip.end_member();
    }
    zip.finish();
  }
  if (::rename(part.c_str(), dest.c_str()) != 0) throw_os_error(errno);
  return dest;
}

// Creates the export folder at unique_folder_path(dest), with any missing parents. A folder made
// at that name meanwhile is an error rather than written into.
fs::path create_export_folder(const fs::path& given) {
  const std::string text = without_trailing_slashes(given);
  if (text.empty()) throw_os_error(ENOENT);
  const fs::path dest(text);
  const fs::path parent = dest.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) throw Failure(os_error_text(ec));
  }
  fs::path folder = unique_folder_path(dest);
  if (::mkdir(folder.c_str(), 0777) != 0) throw_os_error(errno);
  return folder;
}

// Copies the files into a new folder. After a failure the folder and the copies made so far stay.
fs::path write_folder(const EventEmitter& emit, const std::vector<ExportEntry>& entries, const std::string& contents,
                      const ExportOptions& options) {
  const fs::path folder = create_export_folder(fs::path(options.dest));
  const std::uint64_t total = entries.size();
  std::uint64_t done = 0;
  for (const ExportEntry& entry : entries) {
    copy_file_exclusive(entry.source_path, folder / entry.export_name);
    emit_export_progress(emit, ++done, total);
  }
  if (options.includeContents) write_new_file(folder / CONTENTS_FILE_NAME, contents);
  return folder;
}

}  // namespace

std::vector<ExportEntry> name_export_entries(const Kit& kit, const std::vector<Texture>& textures,
                                             bool reserve_contents_name) {
  UniqueNames names;
  if (reserve_contents_name) names.reserve(CONTENTS_FILE_NAME);
  std::vector<ExportEntry> entries;
  entries.reserve(textures.size());
  const std::uint64_t total = textures.size();
  std::uint64_t n = 0;
  for (const Texture& texture : textures) {
    ++n;
    if (!path_exists(texture.path)) throw Failure("Missing file: " + texture.path);
    const std::string base = expand_file_name_template(kit.filename_template, n, total, texture, kit.name);
    // Each clash uses up one name taken before, so no number exceeds the count of names + 1.
    const std::string candidate = export_file_name(base, export_extension(texture.path), total + 2);
    entries.push_back({names.take(candidate), texture.path});
  }
  return entries;
}

fs::path zip_part_path(const fs::path& dest) {
  const std::string text = without_trailing_slashes(dest);
  const auto slash = text.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  if (name.empty()) throw_os_error(ENOENT);
  if (name == "." || name == "..") throw_os_error(EISDIR);
  const auto dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  return fs::path(dir + stem + ".zip.part");
}

fs::path unique_folder_path(const fs::path& dest) {
  for (unsigned k = 1; k <= MAX_NUMBERED_NAME; ++k) {
    fs::path folder = k == 1 ? dest : numbered_path(dest, k);
    if (!path_exists(folder)) return folder;
  }
  throw Failure(no_free_name_message(dest));
}

void emit_export_progress(const EventEmitter& emit, std::uint64_t done, std::uint64_t total) {
  if (!emit) return;
  json::Writer w;
  w.begin_array().value(done).value(total).end_array();
  try {
    emit("export-progress", w.take());
  } catch (...) {
  }
}

std::expected<std::string, std::string> export_kit_job(const EventEmitter& emit, const DbHandle& db,
                                                       std::int64_t kit_id, const ExportOptions& options) {
  // The system calls would see only the text before a NUL byte.
  if (options.dest.find('\0') != std::string::npos) return std::unexpected(os_error_text(EINVAL));
  try {
    const Gathered g = gather(db, kit_id);
    const std::vector<ExportEntry> entries = name_export_entries(g.kit, g.textures, options.includeContents);
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const ExportEntry& e : entries) names.push_back(e.export_name);
    const std::string contents = contents_text(g.kit, names, g.textures);
    if (options.asZip) return path_text(write_zip(emit, g.kit, entries, contents, options));
    return path_text(write_folder(emit, entries, contents, options));
  } catch (const Failure& f) {
    return std::unexpected(std::string(f.what()));
  } catch (const db::DbError& e) {
    return std::unexpected(std::string(e.what()));
  } catch (const std::filesystem::filesystem_error& e) {
    return std::unexpected(os_error_text(e.code()));
  }
}

}  // namespace solvane
