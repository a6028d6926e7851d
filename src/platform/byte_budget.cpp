/*
 * Counts bytes held against a limit. take() queues callers by ticket and admits each in turn once
 * its bytes fit, and every Share reports its changes through change() until it is released.
 */
#include "platform/byte_budget.h"

#include <algorithm>
#include <utility>

namespace solvane {

ByteBudget::Share::Share(Share&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

ByteBudget::Share& ByteBudget::Share::operator=(Share&& other) noexcept {
  // Gives back this share's own bytes before taking over the other's.
  if (this != &other) {
    release();
    budget_ = std::exchange(other.budget_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

void ByteBudget::Share::settle(std::uint64_t bytes) {
  if (budget_) budget_->change(bytes_, bytes);
  bytes_ = bytes;
}

void ByteBudget::Share::release() {
  if (budget_) budget_->change(bytes_, 0);
  budget_ = nullptr;
  bytes_ = 0;
}

ByteBudget::Share ByteBudget::take(std::uint64_t bytes) {
  if (bytes == 0) return Share(this, 0);
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  // min() keeps the free room from wrapping when settle() has pushed held_ above the limit. With
  // limit 100 and held 120, nothing fits until shares are given back.
  changed_.wait(lock, [&] { return ticket == serving_ && (held_ == 0 || bytes <= limit_ - std::min(held_, limit_)); });
  held_ += bytes;
  ++serving_;
  lock.unlock();
  changed_.notify_all();  // the next in line may fit too
  return Share(this, bytes);
}

void ByteBudget::change(std::uint64_t from, std::uint64_t to) {
  {
    std::lock_guard lock(mutex_);
    held_ = held_ - from + to;
  }
  // Only a drop can let a waiter in.
  if (to < from) changed_.notify_all();
}

std::uint64_t ByteBudget::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

std::size_t ByteBudget::waiting() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(next_ticket_ - serving_);
}

}  // namespace solvane
