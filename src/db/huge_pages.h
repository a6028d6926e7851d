#pragma once
// Large buffers that are filled at once (the whole library's rows and JSON) are backed by huge
// pages where the system offers them: one page fault per 2 MiB instead of one per 4 KiB, which
// is most of the cost of filling fresh memory.
#include <cstddef>
#include <memory>
#include <new>

namespace solvane::db {

// Asks for huge pages for the whole 2 MiB pages inside [data, data + size) that have not been
// touched yet. Only advice: nothing changes where the system declines.
void advise_huge_pages(void* data, size_t size);

// At least `size` bytes, from malloc; from 2 MiB on aligned to 2 MiB and advised as above.
// Throws std::bad_alloc. Release with std::free.
void* allocate_big(size_t size);

// Gives the system back the memory of the whole pages inside [data, data + size), whose
// contents are no longer needed (they read as zeros after). The memory itself stays allocated.
void release_pages(void* data, size_t size);

struct FreeDeleter {
  void operator()(char* p) const;
};
using BigBlock = std::unique_ptr<char[], FreeDeleter>;
inline BigBlock allocate_big_block(size_t size) { return BigBlock(static_cast<char*>(allocate_big(size))); }

// An allocator for containers that may grow large.
template <class T>
struct BigAllocator {
  using value_type = T;
  BigAllocator() = default;
  template <class U>
  BigAllocator(const BigAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(allocate_big(n * sizeof(T))); }
  void deallocate(T* p, size_t) { FreeDeleter()(reinterpret_cast<char*>(p)); }
  template <class U>
  bool operator==(const BigAllocator<U>&) const {
    return true;
  }
};

}  // namespace solvane::db
