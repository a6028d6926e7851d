// The budget of bytes that threads take shares of, and wait for when it is spent.
#include "platform/byte_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace solvane {
namespace {

using testing::eventually;

TEST(ByteBudget, AShareWaitsUntilItFitsOrNothingElseIsHeld) {
  const struct {
    const char* name;
    std::vector<std::uint64_t> held;
    std::uint64_t asked;
    bool waits;
  } cases[] = {
      {"fits exactly", {60}, 40, false},
      {"one byte over", {60}, 41, true},
      {"larger than the budget, alone", {}, 500, false},
      {"behind one larger than the budget", {500}, 1, true},
      {"nothing asked", {100}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteBudget budget(100);
    std::vector<ByteBudget::Share> held;
    for (const std::uint64_t bytes : c.held) held.push_back(budget.take(bytes));
    std::atomic<bool> taken = false;
    std::thread asker([&] {
      const auto share = budget.take(c.asked);
      taken = true;
    });
    if (c.waits) {
      EXPECT_TRUE(eventually([&] { return budget.waiting() == 1; }));
      EXPECT_FALSE(taken);
      held.clear();  // gives everything back
    }
    asker.join();
    EXPECT_TRUE(taken);
    // The asker's share is back; what is left is what the case still holds.
    EXPECT_EQ(budget.held(), c.waits ? 0u : std::accumulate(c.held.begin(), c.held.end(), std::uint64_t{0}));
  }
}

// A large share that waits is not passed over by a later small one that would fit. (The threads
// are joined on every path: a failed check must not leave one waiting.)
TEST(ByteBudget, SharesAreHandedOutInTurn) {
  ByteBudget budget(100);
  auto first = budget.take(60);
  auto second = budget.take(40);
  std::atomic<bool> large_taken = false, small_taken = false;
  ByteBudget::Share large, small;
  std::thread large_asker([&] {
    large = budget.take(70);
    large_taken = true;
  });
  EXPECT_TRUE(eventually([&] { return budget.waiting() == 1; }));
  second.settle(10);  // 30 free: not enough for the large share
  std::thread small_asker([&] {
    small = budget.take(20);
    small_taken = true;
  });
  EXPECT_TRUE(eventually([&] { return budget.waiting() == 2; }));
  EXPECT_FALSE(large_taken);
  EXPECT_FALSE(small_taken);  // it would fit, but its turn has not come
  first.release();            // 90 free: both go, the large one first
  large_asker.join();
  small_asker.join();
  EXPECT_EQ(budget.held(), 100u);
  EXPECT_EQ(budget.waiting(), 0u);
}

TEST(ByteBudget, AShareGivesItsBytesBackWhenAnExceptionLeavesItsScope) {
  ByteBudget budget(100);
  EXPECT_THROW(
      {
        auto share = budget.take(80);
        share.settle(90);
        throw std::runtime_error("the decoder gave up");
      },
      std::runtime_error);
  EXPECT_EQ(budget.held(), 0u);
  // Moved shares give their bytes back once, from where they ended up.
  auto a = budget.take(30);
  ByteBudget::Share b = std::move(a);
  a.release();
  EXPECT_EQ(budget.held(), 30u);
  b = budget.take(50);
  EXPECT_EQ(budget.held(), 50u);
}

}  // namespace
}  // namespace solvane
