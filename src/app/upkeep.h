#pragma once
// Tidying up after earlier runs, in the background once the library is shown, at low priority:
// leftovers of exports the process did not survive, cached copies whose texture is gone, and
// textures whose cached copies are gone (analysed again). A tile that asks for a missing copy
// has its texture analysed again too.
#include <chrono>
#include <filesystem>
#include <memory>

#include "app/app_state.h"

namespace solvane {

struct UpkeepShares {
  std::filesystem::path data_dir;
  std::filesystem::path cache_dir;
  DbHandle db;
  ImportSender import_tx;
  std::shared_ptr<const Gate> library_shown;  // opens once the page holds the library
};

// How long after the library is shown the upkeep waits, and the longest wait for it.
inline constexpr std::chrono::seconds UPKEEP_SETTLE{3};
inline constexpr std::chrono::seconds UPKEEP_LONGEST_WAIT{60};

// Starts the upkeep thread, which waits for the library to be shown, lowers its priority and
// runs run_upkeep once.
void start_upkeep(UpkeepShares shares);
// The upkeep itself, on the calling thread. Failures are ignored.
void run_upkeep(const UpkeepShares& shares);

// A cached copy at `path` was asked for and not found: when it is a thumbnail or preview of an
// analysed texture whose copy is gone, that texture is queued for analysis (once per process).
// Returns at once; the look-up runs on a thread of its own.
void cached_copy_not_found(const AppState& state, const std::filesystem::path& path);

}  // namespace solvane
