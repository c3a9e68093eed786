#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "common/checked_math.h"
#include "common/default_init_allocator.h"
#include "common/result.h"
#include "transformer/image/working_image.h"

namespace imgbind::transformer {

// Working buffers of the resamplers; their elements start uninitialised.
template <class T>
using Scratch = std::vector<T, DefaultInitAllocator<T>>;

inline Error scratch_too_large_error() {
  return Error{Status::GenericFailure, "Memory limit exceeded for the resampling buffers"};
}

// A buffer of a × b × c elements, its byte size checked in 64 bits against `allowance`
// (see phase_allowance).
template <class T>
Result<Scratch<T>> allocate_scratch_within(uint64_t allowance, uint64_t a, uint64_t b = 1,
                                           uint64_t c = 1) {
  const auto count = checked_mul(a, b, c);
  const auto bytes = count ? checked_mul(*count, sizeof(T)) : std::nullopt;
  if (!bytes || *bytes > allowance) return fail(scratch_too_large_error());
  try {
    return Scratch<T>(static_cast<size_t>(*count));
  } catch (const std::bad_alloc&) {
    return fail(scratch_too_large_error());
  } catch (const std::length_error&) {
    return fail(scratch_too_large_error());
  }
}

// A buffer of `count` elements, held to kMaxPhaseAlloc.
template <class T>
Result<Scratch<T>> allocate_scratch(uint64_t count) {
  return allocate_scratch_within<T>(kMaxPhaseAlloc, count);
}

// The same for a count given as a product, multiplied with an overflow check.
template <class T>
Result<Scratch<T>> allocate_scratch(uint64_t a, uint64_t b, uint64_t c = 1) {
  return allocate_scratch_within<T>(kMaxPhaseAlloc, a, b, c);
}

}  // namespace imgbind::transformer
