#include "common/prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace imgbind {

namespace {
// Below this the C library mostly hands out pages it already has.
constexpr size_t kMinBytes = size_t{1} << 20;
}  // namespace

void prefault_for_writing(void* data, size_t bytes) noexcept {
#if defined(MADV_POPULATE_WRITE)
  if (bytes < kMinBytes) return;
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return;
  const auto mask = static_cast<uintptr_t>(page) - 1;
  const auto begin = (reinterpret_cast<uintptr_t>(data) + mask) & ~mask;
  const auto end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~mask;
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace imgbind
