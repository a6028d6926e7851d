#pragma once
// A number of bytes that threads take shares of before they hold that much memory: a thread
// whose share does not fit waits until enough is given back. One share alone always goes ahead,
// however large, and shares are handed out in the order they were asked for, so a large one is
// never passed over for ever by smaller ones.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace solvane {

class ByteBudget {
 public:
  explicit ByteBudget(std::uint64_t limit) : limit_(limit) {}
  ByteBudget(const ByteBudget&) = delete;
  ByteBudget& operator=(const ByteBudget&) = delete;

  // A share taken from a budget, given back when it is released or destroyed (also when an
  // exception unwinds past it). The budget must outlive it.
  class Share {
   public:
    Share() = default;
    Share(Share&& other) noexcept;
    Share& operator=(Share&& other) noexcept;
    ~Share() { release(); }

    std::uint64_t bytes() const { return bytes_; }
    // Makes the share what is really held now: less gives the rest back at once; more is taken
    // without waiting, since the memory is already in use (later shares wait for it).
    void settle(std::uint64_t bytes);
    void release();

   private:
    friend class ByteBudget;
    Share(ByteBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}

    ByteBudget* budget_ = nullptr;
    std::uint64_t bytes_ = 0;
  };

  // Waits until `bytes` fit beside the shares held, or until no share is held, and every share
  // asked for earlier has been handed out. A share of 0 bytes never waits.
  Share take(std::uint64_t bytes);

  std::uint64_t limit() const { return limit_; }
  std::uint64_t held() const;
  // Threads waiting in take().
  std::size_t waiting() const;

 private:
  void change(std::uint64_t from, std::uint64_t to);

  const std::uint64_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t held_ = 0;
  std::uint64_t next_ticket_ = 0;  // given to the next caller of take()
  std::uint64_t serving_ = 0;      // the ticket whose turn it is
};

}  // namespace solvane
