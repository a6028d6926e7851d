/*
 * Runs the background tidy-up and the on-demand re-analysis of textures whose cached copies are
 * gone. Both hand texture ids to the import queue through enqueue_analysis, and each step runs
 * inside a try block that ignores std::exception failures.
 */
#include "app/upkeep.h"

#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "export/pending_exports.h"
#include "imaging/cache_upkeep.h"
#include "platform/background_priority.h"
#include "platform/threads.h"

namespace solvane {

void run_upkeep(const UpkeepShares& shares) {
  remove_export_leftovers(pending_exports_dir(shares.data_dir));
  // Separate try blocks let the re-analysis queueing still run when removing orphaned copies
  // throws.
  try {
    remove_orphaned_copies(shares.db, shares.cache_dir);
  } catch (const std::exception&) {
  }
  try {
    enqueue_analysis(shares.import_tx, textures_missing_copies(shares.db));
  } catch (const std::exception&) {
  }
}

void start_upkeep(UpkeepShares shares) {
  spawn_detached([shares = std::move(shares)] {
    // Without a gate the upkeep starts at once. With one, it waits at most UPKEEP_LONGEST_WAIT for
    // the library to be shown, then a further UPKEEP_SETTLE in either case.
    if (shares.library_shown) {
      shares.library_shown->wait_for(UPKEEP_LONGEST_WAIT);
      std::this_thread::sleep_for(UPKEEP_SETTLE);
    }
    lower_own_priority();
    run_upkeep(shares);
  });
}

void cached_copy_not_found(const AppState& state, const std::filesystem::path& path) {
  static std::mutex mutex;
  static std::set<std::string> asked;
  {
    std::lock_guard lock(mutex);
    // The set lasts for the whole process and its entries are never removed, so asking again for
    // the same missing path starts no second look-up.
    if (!asked.insert(path.native()).second) return;
  }
  // The lambda captures by value, so it does not refer to `state` after this function returns.
  spawn_detached([db = state.db, cache_dir = state.cache_dir, tx = state.import_tx, path] {
    try {
      if (const auto id = texture_missing_copy(db, cache_dir, path)) enqueue_analysis(tx, {*id});
    } catch (const std::exception&) {
    }
  });
}

}  // namespace solvane
