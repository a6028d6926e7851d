#pragma once
// A value behind its own mutex, shared by reference-counted handles. std::mutex does not
// poison: a lock stays usable after a thread failed while holding it.
#include <memory>
#include <mutex>
#include <utility>

namespace solvane {

template <class T>
class Locked {
 public:
  template <class... Args>
  explicit Locked(Args&&... args) : value_(std::forward<Args>(args)...) {}

  class Guard {
   public:
    explicit Guard(Locked& l) : lock_(l.mutex_), value_(&l.value_) {}
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }
    void unlock() { lock_.unlock(); }

   private:
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  Guard lock() { return Guard(*this); }

 private:
  std::mutex mutex_;
  T value_;
};

template <class T>
using Shared = std::shared_ptr<Locked<T>>;

template <class T, class... Args>
Shared<T> make_shared_locked(Args&&... args) {
  return std::make_shared<Locked<T>>(std::forward<Args>(args)...);
}

}  // namespace solvane
