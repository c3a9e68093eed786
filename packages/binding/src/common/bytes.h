#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Loads and stores of fixed-order integers in file bytes. Loads expect the caller to have
// checked the range.
namespace imgbind {

inline uint16_t load_u16le(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t load_u32le(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline int32_t load_i32le(const uint8_t* p) { return static_cast<int32_t>(load_u32le(p)); }

inline uint16_t load_u16be(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

inline uint32_t load_u32be(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline uint16_t load_u16(const uint8_t* p, bool little_endian) {
  return little_endian ? load_u16le(p) : load_u16be(p);
}

inline uint32_t load_u32(const uint8_t* p, bool little_endian) {
  return little_endian ? load_u32le(p) : load_u32be(p);
}

inline void store_u16le(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

inline void store_u32le(uint8_t* at, uint32_t v) {
  store_u16le(at, v);
  store_u16le(at + 2, v >> 16);
}

inline void store_u16be(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v >> 8);
  at[1] = static_cast<uint8_t>(v);
}

inline void store_u32be(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v >> 24);
  at[1] = static_cast<uint8_t>(v >> 16);
  at[2] = static_cast<uint8_t>(v >> 8);
  at[3] = static_cast<uint8_t>(v);
}

// Writes a 16-bit sample in the host's own order.
inline void store_native16(uint8_t* out, uint16_t v) { std::memcpy(out, &v, 2); }

// Big-endian 16-bit samples into host order in place.
inline void big_endian_to_native16(uint16_t* samples, size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    for (size_t i = 0; i < count; ++i) samples[i] = __builtin_bswap16(samples[i]);
  }
}

// Native 16-bit samples to a fixed file byte order; `bytes` is even.
inline void store_u16_big_endian(const uint8_t* src, size_t bytes, uint8_t* dst) {
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    uint16_t v;
    std::memcpy(&v, src + i, 2);
    store_u16be(dst + i, v);
  }
}

inline void store_u16_little_endian(const uint8_t* src, size_t bytes, uint8_t* dst) {
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    uint16_t v;
    std::memcpy(&v, src + i, 2);
    store_u16le(dst + i, v);
  }
}

}  // namespace imgbind
