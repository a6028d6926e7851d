/*
 * Holds one process-wide decode budget behind a mutex, built on first use from the machine's
 * memory and swappable by tests. Callers keep the shared_ptr they got, so a swap leaves them on
 * the old budget.
 */
#include "import/decode_budget.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace solvane {
namespace {

constexpr std::uint64_t FLOOR = 512ull << 20;
constexpr std::uint64_t CEILING = 2ull << 30;

std::uint64_t physical_memory() {
  // Either sysconf value may come back as -1 or 0; the result is then 0, which decode_budget_for
  // turns into the floor.
  const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGE_SIZE);
  return pages > 0 && page_size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) : 0;
}

struct Current {
  std::mutex mutex;
  std::shared_ptr<ByteBudget> budget;
};

Current& current() {
  static Current c;
  return c;
}

}  // namespace

std::uint64_t decode_budget_for(std::uint64_t physical_memory) {
  // Example: 8 GiB gives 1 GiB; 2 GiB or an unknown 0 gives the 512 MiB floor; 32 GiB is capped at
  // 2 GiB.
  return std::clamp(physical_memory / 8, FLOOR, CEILING);
}

std::shared_ptr<ByteBudget> analysis_decode_budget() {
  Current& c = current();
  std::lock_guard lock(c.mutex);
  if (!c.budget) c.budget = std::make_shared<ByteBudget>(decode_budget_for(physical_memory()));
  return c.budget;
}

std::shared_ptr<ByteBudget> replace_analysis_decode_budget(std::shared_ptr<ByteBudget> budget) {
  Current& c = current();
  std::lock_guard lock(c.mutex);
  std::swap(c.budget, budget);
  return budget;
}

}  // namespace solvane
