#pragma once

#include <cstdint>
#include <optional>

namespace imgbind {

// Sizes that come from headers or arguments are multiplied here, in 64 bits, so an
// overflow is seen instead of silently wrapping into a small allocation.
inline std::optional<uint64_t> checked_mul(uint64_t a, uint64_t b) {
  uint64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
  return out;
}

inline std::optional<uint64_t> checked_mul(uint64_t a, uint64_t b, uint64_t c) {
  auto ab = checked_mul(a, b);
  if (!ab) return std::nullopt;
  return checked_mul(*ab, c);
}

inline std::optional<uint64_t> checked_mul(uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
  auto abc = checked_mul(a, b, c);
  if (!abc) return std::nullopt;
  return checked_mul(*abc, d);
}

inline std::optional<uint64_t> checked_add(uint64_t a, uint64_t b) {
  uint64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
  return out;
}

}  // namespace imgbind
