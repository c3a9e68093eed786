#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace imgbind::codec::png {

inline uint32_t load_be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline uint16_t load_be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// Writes a 16-bit sample in the host's own order.
inline void store_native16(uint8_t* out, uint16_t v) { std::memcpy(out, &v, 2); }

// PNG stores 16-bit samples big-endian; turns `count` of them into host order in place.
inline void big_endian_to_native16(uint16_t* samples, size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    for (size_t i = 0; i < count; ++i) samples[i] = __builtin_bswap16(samples[i]);
  }
}

}  // namespace imgbind::codec::png
