#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>

#include "codec/image_error.h"
#include "common/image.h"

namespace imgbind::codec::png {

// A buffer of at least `bytes` bytes, taken from the allowance first. Left uninitialised
// unless `zeroed`: most buffers here are written in full before they are read.
template <class T>
CodecResult<SampleVec<T>> allocate_buffer(uint64_t bytes, Limits& limits, bool zeroed = false) {
  if (bytes > limits.max_alloc) return fail(memory_limit_error());
  const uint64_t count = bytes / sizeof(T) + (bytes % sizeof(T) != 0);
  if (!limits.reserve(count * sizeof(T))) return fail(memory_limit_error());
  try {
    SampleVec<T> buffer;
    if (zeroed) {
      buffer.assign(count, T{});
    } else {
      buffer.resize(count);
    }
    return buffer;
  } catch (const std::bad_alloc&) {
    return fail(memory_limit_error());
  } catch (const std::length_error&) {
    return fail(memory_limit_error());
  }
}

}  // namespace imgbind::codec::png
