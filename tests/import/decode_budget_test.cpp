// How much of the machine's memory the analysis pool's decoded images may take at once.
#include "import/decode_budget.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

TEST(DecodeBudget, AnEighthOfTheMemoryBetweenAFloorAndACeiling) {
  constexpr std::uint64_t MiB = 1ull << 20, GiB = 1ull << 30;
  const struct {
    std::uint64_t memory, budget;
  } cases[] = {
      {0, 512 * MiB},        // unknown
      {2 * GiB, 512 * MiB},  // an eighth would not hold six camera photos
      {4 * GiB, 512 * MiB}, {8 * GiB, 1 * GiB}, {12 * GiB, 1536 * MiB}, {16 * GiB, 2 * GiB}, {64 * GiB, 2 * GiB},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_budget_for(c.memory), c.budget) << c.memory;
}

}  // namespace
}  // namespace solvane
