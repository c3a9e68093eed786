#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace imgbind {

// One pixel as 8-bit RGBA, alpha straight.
struct Rgba8 {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;

  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

// The one rule by which every layout is read as 8 bits (fast resize, overlays, the JPEG
// and AVIF encoders), so that they all agree byte for byte.
constexpr uint8_t sample_to_u8(uint8_t v) { return v; }

constexpr uint8_t sample_to_u8(uint16_t v) {
  return static_cast<uint8_t>((uint32_t{v} + 128u) / 257u);
}

// NaN and everything from 1 up give 255; casting them would be undefined.
inline uint8_t sample_to_u8(float s) {
  if (!(s < 1.0f)) return 255;
  return static_cast<uint8_t>(std::round(std::max(s, 0.0f) * 255.0f));
}

// Reads one pixel of a layout with `Channels` samples of type T: grey is replicated and
// alpha is opaque where the layout has none.
template <class T, unsigned Channels>
Rgba8 read_rgba8(const T* px) {
  if constexpr (Channels == 1) {
    const uint8_t l = sample_to_u8(px[0]);
    return {l, l, l, 255};
  } else if constexpr (Channels == 2) {
    const uint8_t l = sample_to_u8(px[0]);
    return {l, l, l, sample_to_u8(px[1])};
  } else if constexpr (Channels == 3) {
    return {sample_to_u8(px[0]), sample_to_u8(px[1]), sample_to_u8(px[2]), 255};
  } else {
    static_assert(Channels == 4);
    return {sample_to_u8(px[0]), sample_to_u8(px[1]), sample_to_u8(px[2]), sample_to_u8(px[3])};
  }
}

}  // namespace imgbind
