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
  // Only whole pages inside the buffer: the advice works on pages.
  const auto page_bytes = static_cast<size_t>(page);
  auto* const first = static_cast<uint8_t*>(data);
  const size_t lead = (page_bytes - reinterpret_cast<uintptr_t>(first) % page_bytes) % page_bytes;
  if (bytes <= lead) return;
  const size_t length = (bytes - lead) / page_bytes * page_bytes;
  if (length > 0) madvise(first + lead, length, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace imgbind
