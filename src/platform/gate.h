#pragma once
// A gate that opens once and stays open: threads wait for it, with a limit.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace solvane {

class Gate : public std::enable_shared_from_this<Gate> {
 public:
  void open();
  bool is_open() const;
  // Waits until the gate is open or `limit` has passed; true when it is open.
  bool wait_for(std::chrono::milliseconds limit) const;
  // A token that opens the gate when its last copy is let go; it keeps the gate alive.
  std::shared_ptr<void> opener();

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable opened_;
  bool open_ = false;
};

}  // namespace solvane
