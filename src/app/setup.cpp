#include "app/setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <system_error>

#include "db/analysis_state.h"
#include "db/library.h"
#include "db/missing_scan.h"
#include "db/texture_notifier.h"
#include "import/worker.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/threads.h"
#include "platform/utf8.h"

namespace solvane {

size_t analysis_pool_size(std::optional<long> processors) {
  if (!processors || *processors <= 0) return 3;
  if (*processors == 1) return 1;
  return static_cast<size_t>(std::min<long>(*processors - 1, 6));
}

std::string analysis_thread_name(size_t index) { return "analysis-" + std::to_string(index); }

std::vector<std::filesystem::path> launch_paths(const std::vector<std::string>& args) {
  std::vector<std::filesystem::path> out;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i].empty() || args[i].find('\0') != std::string::npos) continue;
    const std::filesystem::path p(args[i]);
    if (!path_exists(p)) continue;
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(p, ec);
    out.push_back(ec ? p : abs);
  }
  return out;
}

std::vector<std::int64_t> unfinished_analysis_ids(const DbHandle& db) {
  auto conn = db->lock();
  try {
    db::give_up_interrupted_analyses(*conn, ANALYSIS_INTERRUPTED_TWICE);
  } catch (const db::DbError&) {
    // Nothing is given up; they are retried once more.
  }
  return db::waiting_analysis_ids(*conn);
}

namespace {

namespace fs = std::filesystem;

struct Folders {
  fs::path data_dir;
  fs::path cache_dir;
};

// The failure to make a folder, naming it: "Can't create the folder <path>: <reason>".
std::string cannot_create(const fs::path& folder, const std::string& reason) {
  return "Can't create the folder " + path_text(folder) + ": " + reason;
}

// Makes `folder` and its missing parents; an existing folder is accepted.
std::expected<void, std::string> create_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(cannot_create(folder, os_error_text(ec)));
  if (!fs::is_directory(folder, ec)) return std::unexpected(cannot_create(folder, os_error_text(ENOTDIR)));
  return {};
}

// The data folder and the cache folder inside it, made when missing. Each failure names the
// folder that could not be made.
std::expected<Folders, std::string> prepare_folders(const Shell& shell) {
  std::optional<fs::path> data_dir = shell.app_data_dir ? shell.app_data_dir() : std::nullopt;
  if (!data_dir) return std::unexpected("unknown path");
  const fs::path cache_dir = *data_dir / "cache";
  if (auto made = create_folder(*data_dir); !made) return std::unexpected(made.error());
  if (auto made = create_folder(cache_dir); !made) return std::unexpected(made.error());
  return Folders{*data_dir, cache_dir};
}

// The library, backed up once a day, behind the one mutex every thread shares.
std::expected<DbHandle, std::string> open_shared_library(const fs::path& data_dir) {
  db::Connection conn;
  try {
    conn = db::open_library(data_dir);
  } catch (const db::DbError& e) {
    // A damaged file's text already names the library and says how to restore it.
    if (std::string_view(e.what()).starts_with(db::DAMAGED_LIBRARY)) return std::unexpected(e.what());
    return std::unexpected("Can't open the library " + path_text(data_dir / "library.sqlite") + ": " + e.what());
  }
  db::backup_library(conn, data_dir);
  return make_shared_locked<db::Connection>(std::move(conn));
}

// The pool that runs the per-file import jobs and the analyses, sized for this machine.
std::shared_ptr<ThreadPool> start_analysis_pool() {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  try {
    return std::make_shared<ThreadPool>(analysis_pool_size(online > 0 ? std::optional<long>(online) : std::nullopt),
                                        analysis_thread_name);
  } catch (const std::exception& e) {
    fatal(std::string("thread pool: ") + e.what());
  }
}

}  // namespace

std::expected<void, std::string> setup(Shell& shell) {
  const auto folders = prepare_folders(shell);
  if (!folders) return std::unexpected(folders.error());
  const auto& [data_dir, cache_dir] = *folders;
  const auto opened = open_shared_library(data_dir);
  if (!opened) return std::unexpected(opened.error());
  const DbHandle db = *opened;

  // Changed ids, sent to the page as "textures-upserted" by their notifier.
  auto dirty_ids = make_shared_locked<DirtyIds>();
  const EventEmitter emit = shell.emit;
  spawn_detached([emit, db, dirty_ids] { run_textures_upserted_notifier(emit, db, dirty_ids); });

  // The import pipeline: queue, status and its notifier, analysis pool, worker.
  auto [import_tx, import_rx] = make_channel<ImportRequest>();
  auto progress = make_shared_locked<ImportStatus>();
  const std::shared_ptr<ThreadPool> pool = start_analysis_pool();
  spawn_detached([emit, progress] { run_import_status_notifier(emit, progress); });
  auto rx = std::make_shared<ImportReceiver>(std::move(import_rx));
  ImportShares shares{db, cache_dir, dirty_ids, progress, pool};
  spawn_detached([rx, shares] { run_import_worker(std::move(*rx), shares); });

  // Unfinished analysis again (except where it ended the program twice), then the missing-file
  // scan (one pass on a thread of its own), then the launch paths.
  enqueue_analysis(import_tx, unfinished_analysis_ids(db));
  spawn_detached([db, dirty_ids] { run_missing_scan(db, dirty_ids); });
  if (auto paths = launch_paths(shell.args); !paths.empty()) enqueue_import(import_tx, std::move(paths));

  // The list the page asks for first, read while the window and its page load.
  auto list_ahead = std::make_shared<ListAhead>();
  list_ahead->expect();
  spawn_detached([list_ahead, db] { list_ahead->read(db); });

  // The shared state the commands receive.
  shell.state.manage(std::make_shared<AppState>(
      AppState{data_dir, cache_dir, db, std::move(import_tx), progress, dirty_ids, std::move(list_ahead)}));
  return {};
}

}  // namespace solvane
