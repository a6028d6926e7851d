#include "import/worker.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

#include "imaging/analysis.h"
#include "import/import_file.h"
#include "import/supported_image.h"
#include "platform/files.h"
#include "platform/utf8.h"

namespace solvane {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view UNSUPPORTED = "Not a supported image (JPG, PNG, TIFF, PSD, WebP, EXR, HEIC\u2026)";

struct DirEntry {
  std::string name;
  unsigned char type;  // d_type; DT_UNKNOWN when the file system does not say
};

// The entries of a folder in the order the system lists them; nullopt when it cannot be
// opened. A read error ends the listing with what was read so far.
std::optional<std::vector<DirEntry>> list_folder(const fs::path& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return std::nullopt;
  std::vector<DirEntry> entries;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back({std::string(name), e->d_type});
  }
  ::closedir(d);
  return entries;
}

// The entry's own type (links not followed), as a d_type value; DT_UNKNOWN when unreadable.
unsigned char entry_type(const fs::path& path, unsigned char listed) {
  if (listed != DT_UNKNOWN) return listed;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return DT_UNKNOWN;
  if (S_ISDIR(st.st_mode)) return DT_DIR;
  if (S_ISREG(st.st_mode)) return DT_REG;
  return DT_UNKNOWN;
}

// Depth-first walk of a requested folder (followed when it is a link). Links met inside are
// neither followed nor imported; folders are entered whatever their name; regular files whose
// name does not begin with "." and that are supported images are collected. Anything that
// cannot be read is skipped.
void walk_folder(const fs::path& root, std::vector<fs::path>& images) {
  struct Frame {
    fs::path dir;
    std::vector<DirEntry> entries;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  if (auto entries = list_folder(root)) stack.push_back({root, std::move(*entries)});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.entries.size()) {
      stack.pop_back();
      continue;
    }
    const DirEntry& entry = frame.entries[frame.next++];
    fs::path path = frame.dir / entry.name;
    const unsigned char type = entry_type(path, entry.type);
    if (type == DT_DIR) {
      if (auto entries = list_folder(path)) stack.push_back({std::move(path), std::move(*entries)});
    } else if (type == DT_REG && !entry.name.starts_with('.') && is_supported_image(path)) {
      images.push_back(std::move(path));
    }
  }
}

// A path's components for ordering: the root first, then the names; repeated separators, a
// trailing separator and inner "." components make no difference.
struct Component {
  int rank;  // 0 root, 1 ".", 2 "..", 3 a name
  std::string_view bytes;
  auto operator<=>(const Component& o) const {
    if (rank != o.rank) return rank <=> o.rank;
    return std::lexicographical_compare_three_way(
        bytes.begin(), bytes.end(), o.bytes.begin(), o.bytes.end(),
        [](char a, char b) { return static_cast<unsigned char>(a) <=> static_cast<unsigned char>(b); });
  }
  bool operator==(const Component& o) const { return rank == o.rank && bytes == o.bytes; }
};

std::vector<Component> components(const fs::path& path) {
  const std::string_view s = path.native();
  std::vector<Component> out;
  if (s.starts_with('/'))
    out.push_back({0, "/"});
  else if (s == "." || s.starts_with("./"))
    out.push_back({1, "."});  // only a leading "." counts
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t end = s.find('/', i);
    if (end == std::string_view::npos) end = s.size();
    const std::string_view part = s.substr(i, end - i);
    if (part == "..")
      out.push_back({2, part});
    else if (!part.empty() && part != ".")
      out.push_back({3, part});
    i = end + 1;
  }
  return out;
}

// Sorted component-wise (stable), each path kept once: the first of equal ones stays.
void sort_and_dedup(std::vector<fs::path>& paths) {
  std::vector<std::pair<std::vector<Component>, std::size_t>> keyed;
  keyed.reserve(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) keyed.emplace_back(components(paths[i]), i);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<fs::path> out;
  out.reserve(paths.size());
  // Copied, not moved: the keys look into the paths' own bytes, and a moved-from short path
  // would no longer hold them for the next comparison.
  for (std::size_t k = 0; k < keyed.size(); ++k) {
    if (k > 0 && keyed[k].first == keyed[k - 1].first) continue;
    out.push_back(paths[keyed[k].second]);
  }
  paths = std::move(out);
}

// Expands the requested paths into image files; unsupported files named directly become
// failures, paths where nothing usable exists are skipped.
void expand_paths(const std::vector<fs::path>& requested, std::vector<fs::path>& images,
                  std::vector<ImportFailure>& failures) {
  for (const auto& given : requested) {
    // Rows keep paths that stay valid whatever the working directory.
    std::error_code ec;
    fs::path path = given.is_absolute() || given.empty() ? given : fs::absolute(given, ec);
    if (ec) path = given;
    const auto st = stat_follow(path);
    if (!st) continue;
    if (S_ISDIR(st->st_mode)) {
      walk_folder(path, images);
    } else if (S_ISREG(st->st_mode)) {
      if (is_supported_image(path))
        images.push_back(std::move(path));
      else
        failures.push_back({path_text(path), std::string(UNSUPPORTED)});
    }
  }
}

// Runs the per-file jobs; a job that ends abnormally counts its file as failed.
std::vector<std::int64_t> import_files(const std::vector<fs::path>& images, const WorkerShares& shares) {
  const ImportContext ctx{shares.db, make_shared_locked<std::vector<std::int64_t>>(), shares.dirty_ids,
                          shares.progress};
  shares.analysis_pool->for_each(images.size(), [&](std::size_t i) {
    try {
      import_file(images[i], ctx);
    } catch (const std::exception& e) {
      record_failure(shares.progress, path_text(images[i]), e.what());
    } catch (...) {
      record_failure(shares.progress, path_text(images[i]), "Unexpected failure while importing the file");
    }
  });
  return std::move(*ctx.added_ids->lock());
}

}  // namespace

void handle_import_request(ImportRequest request, const WorkerShares& shares) {
  begin_request(*shares.progress->lock());
  std::vector<std::int64_t> ids;
  if (auto* analyze = std::get_if<Analyze>(&request)) {
    ids = std::move(analyze->ids);
  } else {
    shares.progress->lock()->phase = "adding";
    std::vector<fs::path> images;
    std::vector<ImportFailure> failures;
    expand_paths(std::get<Import>(request).paths, images, failures);
    sort_and_dedup(images);
    {
      auto s = shares.progress->lock();
      s->found += images.size() + failures.size();
      s->failed += failures.size();
      for (auto& f : failures) s->failures.push_back(std::move(f));
    }
    ids = import_files(images, shares);
  }
  {
    auto s = shares.progress->lock();
    s->phase = "analyzing";
    s->to_analyze += ids.size();
  }
  run_analysis_batch(*shares.analysis_pool, ids,
                     AnalysisContext{shares.db, shares.cache_dir, shares.dirty_ids, shares.progress});
  end_request(*shares.progress->lock());
}

void run_import_worker(ImportReceiver rx, WorkerShares shares) {
  while (auto request = rx.recv()) {
    try {
      handle_import_request(std::move(*request), shares);
    } catch (...) {
      // Whatever went wrong, the status must not stay active for ever.
      end_request(*shares.progress->lock());
    }
  }
}

}  // namespace solvane
