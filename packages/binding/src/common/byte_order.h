#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace imgbind {

// Native 16-bit samples to a fixed file byte order; `bytes` is even.
inline void store_u16_big_endian(const uint8_t* src, size_t bytes, uint8_t* dst) {
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    uint16_t v;
    std::memcpy(&v, src + i, 2);
    dst[i] = static_cast<uint8_t>(v >> 8);
    dst[i + 1] = static_cast<uint8_t>(v);
  }
}

inline void store_u16_little_endian(const uint8_t* src, size_t bytes, uint8_t* dst) {
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    uint16_t v;
    std::memcpy(&v, src + i, 2);
    dst[i] = static_cast<uint8_t>(v);
    dst[i + 1] = static_cast<uint8_t>(v >> 8);
  }
}

}  // namespace imgbind
