#include "export/kit_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "export/contents_text.h"
#include "export/export_names.h"
#include "export/file_copy.h"
#include "export/file_name_template.h"
#include "export/pending_exports.h"
#include "export/zip_writer.h"
#include "json/json_writer.h"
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

// Creates the part file exclusively, moving on to numbered names while one exists.
std::pair<fs::path, int> create_part_file(const fs::path& dest, PendingExport& pending) {
  for (unsigned k = 1; k <= MAX_NUMBERED_NAME; ++k) {
    fs::path part = zip_part_path(dest, k);
    pending.creating_zip_part(part);
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return {std::move(part), fd};
    if (errno != EEXIST) throw_os_error(errno);
  }
  throw Failure(no_free_name_message(zip_part_path(dest)));
}

// Writes the archive to a part file, then renames it to `dest` (trailing separators ignored).
// Returns the path written. A failure removes the part file.
fs::path write_zip(const EventEmitter& emit, const Kit& kit, const std::vector<ExportEntry>& entries,
                   const std::string& contents, const ExportOptions& options, PendingExport& pending) {
  const fs::path dest(without_trailing_slashes(fs::path(options.dest)));
  // The rename at the end could not replace a folder: refused before anything is written.
  if (const auto st = stat_follow(dest); st && S_ISDIR(st->st_mode)) throw_os_error(EISDIR);
  auto [part, fd] = create_part_file(dest, pending);
  pending.zip_part(part, fd);
  try {
    {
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
  } catch (...) {
    ::unlink(part.c_str());
    throw;
  }
  return dest;
}

// The folder is filled under the name "<final>.part" and renamed to its final name when
// complete, so a folder under the final name always holds the whole kit.
struct PartFolder {
  fs::path part;
  unsigned k;  // the final name is dest itself (1) or "dest (k)"
};

fs::path folder_name(const fs::path& dest, unsigned k) { return k == 1 ? dest : numbered_path(dest, k); }

fs::path part_folder_name(const fs::path& final) { return fs::path(final.native() + ".part"); }

// Creates the part folder of the first final name that is free and whose part folder can be
// created (with any missing parents of `dest`).
PartFolder create_part_folder(const fs::path& given, PendingExport& pending) {
  const std::string text = without_trailing_slashes(given);
  if (text.empty()) throw_os_error(ENOENT);
  const fs::path dest(text);
  const fs::path parent = dest.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) throw Failure(os_error_text(ec));
  }
  for (unsigned k = 1; k <= MAX_NUMBERED_NAME; ++k) {
    const fs::path final = folder_name(dest, k);
    if (path_exists(final)) continue;
    fs::path part = part_folder_name(final);
    pending.creating_part_folder(part);
    if (::mkdir(part.c_str(), 0777) == 0) return {std::move(part), k};
    if (errno != EEXIST) throw_os_error(errno);
  }
  throw Failure(no_free_name_message(dest));
}

// Gives the complete part folder its final name: the first from k on that no entry holds.
fs::path publish_folder(const fs::path& part, const fs::path& dest, unsigned k) {
  for (; k <= MAX_NUMBERED_NAME; ++k) {
    const fs::path final = folder_name(dest, k);
    if (::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, final.c_str(), RENAME_NOREPLACE) == 0) return final;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) throw_os_error(errno);
    // A file system without the no-replace rename: checked first, then renamed.
    struct stat st {};
    if (::lstat(final.c_str(), &st) == 0) continue;
    if (::rename(part.c_str(), final.c_str()) == 0) return final;
    throw_os_error(errno);
  }
  throw Failure(no_free_name_message(dest));
}

fs::path write_folder(const EventEmitter& emit, const std::vector<ExportEntry>& entries, const std::string& contents,
                      const ExportOptions& options, PendingExport& pending) {
  const fs::path dest(without_trailing_slashes(fs::path(options.dest)));
  const PartFolder folder = create_part_folder(dest, pending);
  std::vector<std::string> names;
  for (const ExportEntry& entry : entries) names.push_back(entry.export_name);
  if (options.includeContents) names.emplace_back(CONTENTS_FILE_NAME);
  pending.part_folder(folder.part, names);
  try {
    const std::uint64_t total = entries.size();
    std::uint64_t done = 0;
    for (const ExportEntry& entry : entries) {
      copy_file_exclusive(entry.source_path, folder.part / entry.export_name);
      emit_export_progress(emit, ++done, total);
    }
    if (options.includeContents) write_new_file(folder.part / CONTENTS_FILE_NAME, contents);
    return publish_folder(folder.part, dest, folder.k);
  } catch (...) {
    remove_part_folder(folder.part, names);
    throw;
  }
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

fs::path zip_part_path(const fs::path& dest, unsigned k) {
  const std::string text = without_trailing_slashes(dest);
  const auto slash = text.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  if (name.empty()) throw_os_error(ENOENT);
  if (name == "." || name == "..") throw_os_error(EISDIR);
  const auto dot = name.rfind('.');
  std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  if (k >= 2) stem += " (" + std::to_string(k) + ")";
  return fs::path(dir + stem + ".zip.part");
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
                                                       std::int64_t kit_id, const ExportOptions& options,
                                                       const std::filesystem::path& records_dir) {
  // The system calls would see only the text before a NUL byte.
  if (options.dest.find('\0') != std::string::npos) return std::unexpected(os_error_text(EINVAL));
  try {
    const Gathered g = gather(db, kit_id);
    const std::vector<ExportEntry> entries = name_export_entries(g.kit, g.textures, options.includeContents);
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const ExportEntry& e : entries) names.push_back(e.export_name);
    const std::string contents = contents_text(g.kit, names, g.textures);
    PendingExport pending(records_dir);
    if (options.asZip) return path_text(write_zip(emit, g.kit, entries, contents, options, pending));
    return path_text(write_folder(emit, entries, contents, options, pending));
  } catch (const Failure& f) {
    return std::unexpected(std::string(f.what()));
  } catch (const db::DbError& e) {
    return std::unexpected(std::string(e.what()));
  } catch (const std::filesystem::filesystem_error& e) {
    return std::unexpected(os_error_text(e.code()));
  }
}

}  // namespace solvane
