#pragma once

#include <cmath>
#include <cstdint>

namespace imgbind {

// The one narrowing of deeper samples to 8 bits, shared by every phase that needs 8-bit
// pixels, so that they all agree byte for byte.
constexpr uint8_t to_8bit(uint8_t v) { return v; }

constexpr uint8_t to_8bit(uint16_t v) { return static_cast<uint8_t>((v + 128u) / 257u); }

// NaN and everything from 1 up saturate to 255; casting them would be undefined.
inline uint8_t to_8bit(float s) {
  if (!(s < 1.0f)) return 255;
  if (!(s > 0.0f)) return 0;
  return static_cast<uint8_t>(std::round(s * 255.0f));
}

}  // namespace imgbind
