#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace imgbind {

// Buffers from this size up get a mapping of their own, which asks for huge pages where
// the system grants them on request and goes back to the system when the buffer is freed.
// A pixel buffer is written in full right after it is allocated; in 4 KiB pages a 12 MP
// photo costs some 9000 page faults, over a tenth of its job when many run at once.
// Smaller buffers stay with the C library, which may hand a freed one out again without
// any fault (glibc does so up to 32 MiB and maps every larger one afresh).
inline constexpr size_t kLargeBufferBytes = size_t{32} << 20;

// Throws std::bad_alloc when the system has no memory for it.
void* allocate_large_buffer(size_t bytes);
void free_large_buffer(void* data, size_t bytes) noexcept;

// std::allocator for small buffers, the large-buffer mappings for the rest.
template <class T>
struct LargeBufferAllocator {
  using value_type = T;

  LargeBufferAllocator() = default;
  template <class U>
  LargeBufferAllocator(const LargeBufferAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    if (n * sizeof(T) < kLargeBufferBytes) return std::allocator<T>().allocate(n);
    return static_cast<T*>(allocate_large_buffer(n * sizeof(T)));
  }
  void deallocate(T* data, size_t n) noexcept {
    if (n * sizeof(T) < kLargeBufferBytes) {
      std::allocator<T>().deallocate(data, n);
    } else {
      free_large_buffer(data, n * sizeof(T));
    }
  }

  template <class U>
  bool operator==(const LargeBufferAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace imgbind
