#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "common/checked_math.h"
#include "common/default_init_allocator.h"
#include "common/result.h"
#include "transformer/pipeline/working_image.h"

namespace imgbind::transformer {

// Working buffers of the resamplers; their elements start uninitialised.
template <class T>
using Scratch = std::vector<T, DefaultInitAllocator<T>>;

inline Error scratch_too_large_error() {
  return Error{Status::GenericFailure, "Memory limit exceeded for the resampling buffers"};
}

// A buffer of `count` elements, its byte size checked in 64 bits against kMaxPhaseAlloc.
template <class T>
Result<Scratch<T>> allocate_scratch(uint64_t count) {
  const auto bytes = checked_mul(count, sizeof(T));
  if (!bytes || *bytes > kMaxPhaseAlloc) return fail(scratch_too_large_error());
  try {
    return Scratch<T>(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    return fail(scratch_too_large_error());
  }
}

// The same for a count given as a product, multiplied with an overflow check.
template <class T>
Result<Scratch<T>> allocate_scratch(uint64_t a, uint64_t b, uint64_t c = 1) {
  const auto count = checked_mul(a, b, c);
  if (!count) return fail(scratch_too_large_error());
  return allocate_scratch<T>(*count);
}

}  // namespace imgbind::transformer
