#pragma once
// What the core needs of the desktop shell. The GTK shell fills it in; tests use a fake.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "platform/event_emitter.h"

namespace solvane {

// The typed state registry: set-up registers AppState once; commands and run events look it up.
class StateRegistry {
 public:
  void manage(std::shared_ptr<AppState> state) {
    std::lock_guard lock(mutex_);
    state_ = std::move(state);
  }
  std::shared_ptr<AppState> get() const {
    std::lock_guard lock(mutex_);
    return state_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<AppState> state_;
};

struct Shell {
  // The per-user application data directory; nullopt when it cannot be determined.
  std::function<std::optional<std::filesystem::path>()> app_data_dir;
  // Emits an event to every web view; callable from any thread.
  EventEmitter emit;
  // Launch arguments, the program name first.
  std::vector<std::string> args;
  StateRegistry state;
};

}  // namespace solvane
