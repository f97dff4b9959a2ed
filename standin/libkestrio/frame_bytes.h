#pragma once
// The pixels of a frame in pages mapped for it alone: a freed frame goes back to the system at once, instead of
// staying in a thread's arena for the allocator to reuse.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace kestrio::standin {

template <typename T>
struct MappedAllocator {
  using value_type = T;
  MappedAllocator() = default;
  template <typename U>
  MappedAllocator(const MappedAllocator<U>&) {}

  T* allocate(size_t n) {
    void* pages = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(pages);
  }
  void deallocate(T* pages, size_t n) { munmap(pages, n * sizeof(T)); }

  template <typename U>
  bool operator==(const MappedAllocator<U>&) const {
    return true;
  }
};

using FrameBytes = std::vector<uint8_t, MappedAllocator<uint8_t>>;

}  // namespace kestrio::standin
