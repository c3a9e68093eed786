#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace imgbind::transformer {

// Converting NaN or an out-of-range float to an integer is undefined in C++: every such
// conversion in the pixel code goes through these, which saturate and map NaN to 0.

inline int64_t saturate_to_i64(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775808.0f) return std::numeric_limits<int64_t>::max();
  if (v <= -9223372036854775808.0f) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

inline int32_t truncate_to_i32(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Clamps to [0, max of T] and truncates toward zero.
template <class T, class F>
T clamp_truncate(F v) {
  constexpr F kMax = static_cast<F>(std::numeric_limits<T>::max());
  if (!(v > F(0))) return 0;
  if (v >= kMax) return std::numeric_limits<T>::max();
  return static_cast<T>(v);
}

// Clamps to [0, max of T] and rounds to nearest, halves away from zero. Below 2^23 the
// fraction v − trunc(v) is exact, so this equals std::round without the library call.
template <class T>
T clamp_round(float v) {
  static_assert(std::numeric_limits<T>::max() < (1 << 23));
  constexpr float kMax = static_cast<float>(std::numeric_limits<T>::max());
  if (!(v > 0.0f)) return 0;
  if (v >= kMax) return std::numeric_limits<T>::max();
  const auto whole = static_cast<uint32_t>(v);
  return static_cast<T>(whole + (v - static_cast<float>(whole) >= 0.5f ? 1u : 0u));
}

// Clamps to [0, 1]; NaN passes through.
template <class F>
F clamp_unit(F v) {
  if (v > F(1)) return F(1);
  if (v < F(0)) return F(0);
  return v;
}

}  // namespace imgbind::transformer
