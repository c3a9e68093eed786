#pragma once

#include <cstdint>
#include <span>

namespace imgbind::codec {

// True when [offset, offset + length) lies inside `bytes`; written so that no sum can wrap.
inline bool fits(std::span<const uint8_t> bytes, uint64_t offset, uint64_t length) {
  return offset <= bytes.size() && length <= bytes.size() - offset;
}

// Little-endian loads; the caller has checked the range with fits().
inline uint16_t load_u16le(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t load_u32le(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline int32_t load_i32le(const uint8_t* p) { return static_cast<int32_t>(load_u32le(p)); }

}  // namespace imgbind::codec
