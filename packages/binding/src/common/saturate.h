#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace imgbind {

// Float-to-integer casts of out-of-range values, NaN and infinity are undefined in C++,
// so every such cast goes through these: NaN and values below zero give 0, values past
// the top give the type's maximum, the rest truncate toward zero.
template <class Int, class Float>
constexpr Int saturate_trunc(Float v) {
  static_assert(std::numeric_limits<Int>::is_integer && !std::numeric_limits<Int>::is_signed);
  // 2^digits is exact in every float type, unlike the integer maximum itself.
  constexpr Int kHalfLimit = std::numeric_limits<Int>::max() / 2 + 1;
  constexpr Float kLimit = static_cast<Float>(static_cast<long double>(kHalfLimit) * 2.0L);
  if (!(v > Float(0))) return 0;
  if (v >= kLimit) return std::numeric_limits<Int>::max();
  return static_cast<Int>(v);
}

// Rounds to the nearest integer with halves away from zero, then saturates as above.
template <class Int, class Float>
Int saturate_round(Float v) {
  return saturate_trunc<Int>(std::round(v));
}

}  // namespace imgbind
