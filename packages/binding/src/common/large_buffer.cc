#include "common/large_buffer.h"

#include <sys/mman.h>

// Under AddressSanitizer the buffers stay on its heap, where overruns are caught.
#if defined(__SANITIZE_ADDRESS__)
#define IMGBIND_HEAP_LARGE_BUFFERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define IMGBIND_HEAP_LARGE_BUFFERS 1
#endif
#endif

namespace imgbind {

#if defined(IMGBIND_HEAP_LARGE_BUFFERS)

void* allocate_large_buffer(size_t bytes) { return ::operator new(bytes); }

void free_large_buffer(void* data, size_t) noexcept { ::operator delete(data); }

#else

void* allocate_large_buffer(size_t bytes) {
  void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
  madvise(data, bytes, MADV_HUGEPAGE);  // only a hint: refused where huge pages are off
#endif
  return data;
}

void free_large_buffer(void* data, size_t bytes) noexcept { munmap(data, bytes); }

#endif

}  // namespace imgbind
