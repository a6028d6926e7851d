/*
 * A flag set under a mutex, with waiters woken through one condition variable.
 */
#include "platform/gate.h"

namespace solvane {

void Gate::open() {
  {
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  opened_.notify_all();
}

bool Gate::is_open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

bool Gate::wait_for(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return opened_.wait_for(lock, limit, [this] { return open_; });
}

std::shared_ptr<void> Gate::opener() {
  struct Opener {
    std::shared_ptr<Gate> gate;
    ~Opener() {
      if (gate) gate->open();
    }
  };
  // shared_from_this requires the gate to be owned by a shared_ptr already. The pointer held here
  // keeps the gate alive until the last token goes.
  return std::make_shared<Opener>(shared_from_this());
}

}  // namespace solvane
