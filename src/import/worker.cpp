#include "import/worker.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "imaging/formats.h"
#include "import/analysis.h"
#include "import/import_file.h"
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

// A folder's entries sorted by name, byte by byte; nullopt when it cannot be opened. A read
// error ends the listing with what was read so far.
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
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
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
  if (s.starts_with('/')) out.push_back({0, "/"});
  else if (s == "." || s.starts_with("./")) out.push_back({1, "."});  // only a leading "." counts
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t end = s.find('/', i);
    if (end == std::string_view::npos) end = s.size();
    const std::string_view part = s.substr(i, end - i);
    if (part == "..") out.push_back({2, part});
    else if (!part.empty() && part != ".") out.push_back({3, part});
    i = end + 1;
  }
  return out;
}

// A path as one text that is equal for paths equal component-wise (names cannot hold NUL).
std::string path_key(const fs::path& path) {
  std::string key;
  for (const Component& c : components(path)) {
    key += static_cast<char>('0' + c.rank);
    key += c.bytes;
    key += '\0';
  }
  return key;
}

// Expands the requested paths into image files, handing each on as it is met. Files come in the
// order of their paths, compared component-wise, and each path once:
// - the requested paths are taken in that order, each kept once (the first of equal ones);
// - a folder's entries are taken sorted by name, and a subfolder is walked when met, which
//   gives its paths in the same order;
// - a requested path inside a requested folder is taken where the folder's walk meets it, by
//   the rules of a requested path, and not again by the walk.
class Expansion {
 public:
  Expansion(std::function<void(fs::path)> image, std::function<void(ImportFailure)> failure)
      : image_(std::move(image)), failure_(std::move(failure)) {}

  void run(const std::vector<fs::path>& requested) {
    std::vector<fs::path> roots;
    for (const auto& given : requested) {
      // Rows keep paths that stay valid whatever the working directory.
      std::error_code ec;
      fs::path path = given.is_absolute() || given.empty() ? given : fs::absolute(given, ec);
      roots.push_back(ec ? given : std::move(path));
    }
    std::stable_sort(roots.begin(), roots.end(),
                     [](const fs::path& a, const fs::path& b) { return components(a) < components(b); });
    roots.erase(std::unique(roots.begin(), roots.end(),
                            [](const fs::path& a, const fs::path& b) { return components(a) == components(b); }),
                roots.end());
    // Those inside another requested path wait for its walk to meet them.
    for (std::size_t i = 1; i < roots.size(); ++i) {
      const auto inner = components(roots[i]);
      for (std::size_t j = 0; j < i; ++j) {
        const auto outer = components(roots[j]);
        if (outer.size() < inner.size() && std::equal(outer.begin(), outer.end(), inner.begin())) {
          nested_.emplace(path_key(roots[i]), roots[i]);
          break;
        }
      }
    }
    for (const auto& root : roots) {
      const auto pending = nested_.find(path_key(root));
      if (pending != nested_.end() && pending->second.empty()) continue;  // met by a walk already
      take_requested(root);
    }
  }

 private:
  // A requested path: a folder is walked (followed when it is a link), a file is taken when it
  // is a supported image and reported otherwise; anything else is skipped.
  void take_requested(const fs::path& path) {
    if (const auto pending = nested_.find(path_key(path)); pending != nested_.end()) pending->second.clear();
    const auto st = stat_follow(path);
    if (!st) return;
    if (S_ISDIR(st->st_mode)) {
      walk(path);
    } else if (S_ISREG(st->st_mode)) {
      if (is_supported_image(path)) image_(path);
      else failure_({path_text(path), std::string(UNSUPPORTED)});
    }
  }

  // Depth-first walk of a requested folder. Links met inside are neither followed nor imported;
  // folders are entered whatever their name; regular files whose name does not begin with "."
  // and that are supported images are taken. Anything that cannot be read is skipped.
  void walk(const fs::path& root) {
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
      if (!nested_.empty() && nested_.contains(path_key(path))) {
        take_requested(path);
        continue;
      }
      const unsigned char type = entry_type(path, entry.type);
      if (type == DT_DIR) {
        if (auto entries = list_folder(path)) stack.push_back({std::move(path), std::move(*entries)});
      } else if (type == DT_REG && !entry.name.starts_with('.') && is_supported_image(path)) {
        image_(std::move(path));
      }
    }
  }

  std::function<void(fs::path)> image_;
  std::function<void(ImportFailure)> failure_;
  // Requested paths inside other requested ones, by key; emptied once taken.
  std::map<std::string, fs::path> nested_;
};

// Expands the requested paths into the image list, then counts it and the unsupported files
// named directly in `found` at once, and imports every file of the list on the pool, waiting
// for them all. Returns the ids the jobs added. A job that ends abnormally counts its file as
// failed.
std::vector<std::int64_t> import_requested(const std::vector<fs::path>& requested, const ImportShares& shares) {
  std::vector<fs::path> images;
  std::vector<ImportFailure> failures;
  Expansion([&](fs::path image) { images.push_back(std::move(image)); },
            [&](ImportFailure failure) { failures.push_back(std::move(failure)); })
      .run(requested);
  {
    auto s = shares.progress->lock();
    s->found += images.size() + failures.size();
    s->failed += failures.size();
    std::move(failures.begin(), failures.end(), std::back_inserter(s->failures));
  }
  const AddedIds added_ids = make_shared_locked<std::vector<std::int64_t>>();
  shares.analysis_pool->for_each(images.size(), [&](std::size_t i) {
    try {
      import_file(images[i], shares, added_ids);
    } catch (const std::exception& e) {
      record_failure(shares.progress, path_text(images[i]), e.what());
    } catch (...) {
      record_failure(shares.progress, path_text(images[i]), "Unexpected failure while importing the file");
    }
  });
  return std::move(*added_ids->lock());
}

}  // namespace

void handle_import_request(ImportRequest request, const ImportShares& shares) {
  begin_request(*shares.progress->lock());
  std::vector<std::int64_t> ids;
  if (auto* analyze = std::get_if<Analyze>(&request)) {
    ids = std::move(analyze->ids);
  } else {
    shares.progress->lock()->phase = "adding";
    ids = import_requested(std::get<Import>(request).paths, shares);
  }
  {
    auto s = shares.progress->lock();
    s->phase = "analyzing";
    s->to_analyze += ids.size();
  }
  run_analysis_batch(*shares.analysis_pool, ids, shares);
  end_request(*shares.progress->lock());
}

void run_import_worker(ImportReceiver rx, ImportShares shares) {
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
