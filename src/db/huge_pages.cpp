/*
 * Trims ranges to whole pages for madvise and allocates large blocks. Below 2 MiB the memory comes
 * from plain malloc; from 2 MiB on it is 2 MiB-aligned and advised for huge pages.
 */
#include "db/huge_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace solvane::db {
namespace {

constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{2} << 20;

}  // namespace

void advise_huge_pages(void* data, size_t size) {
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // The start is rounded up and the end rounded down to 2 MiB. Data at 3 MiB with size 6 MiB gives
  // first 4 MiB and last 8 MiB, so the two whole pages between them are advised.
  const std::uintptr_t first = (begin + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const std::uintptr_t last = (begin + size) & ~(HUGE_PAGE - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void release_pages(void* data, size_t size) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
  const std::uintptr_t last = (begin + size) & ~(page - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

void FreeDeleter::operator()(char* p) const { std::free(p); }

void* allocate_big(size_t size) {
  if (size < HUGE_PAGE) {
    // A zero size asks for one byte, so a null result means failure.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
  }
  // aligned_alloc wants a size that is a multiple of the alignment, so 5 MiB becomes 6 MiB.
  const size_t whole = (size + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  void* p = std::aligned_alloc(HUGE_PAGE, whole);
  if (!p) throw std::bad_alloc();
  advise_huge_pages(p, whole);
  return p;
}

}  // namespace solvane::db
