#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common/checked_math.h"
#include "common/result.h"
#include "transformer/image/working_image.h"
#include "transformer/resample/fast_resize.h"
#include "transformer/resample/taps.h"

// What the fast resampler and its scalar reference share: the argument checks, the
// weights and the alpha arithmetic.
namespace imgbind::transformer::fast_resize_detail {

inline constexpr int32_t kHalf = 1 << (kFixedBits - 1);

// What one resampling buffer may take: as much as the source's 8-bit RGBA form, the
// resampler's input, or the fixed bound on growth when that is larger.
inline uint64_t rgba_allowance(const RgbaRows& source) {
  return phase_allowance(checked_mul(source.width, source.height, 4).value_or(0));
}

// Nothing to do (an empty destination) is success with `*empty` set.
VoidResult<> check_arguments(const RgbaRows& source, const SourceRegion& region,
                             std::span<uint8_t> dst, uint32_t dst_width, uint32_t dst_height,
                             bool* empty);

struct Taps {
  AxisTaps<int32_t> h;
  AxisTaps<int32_t> v;
};

Result<Taps> build_taps(const RgbaRows& source, const SourceRegion& region, FastResizeFilter filter,
                        uint32_t dst_width, uint32_t dst_height);

// c × a ÷ 255, rounded to nearest (no ties can occur).
inline uint8_t premultiply(uint32_t c, uint32_t a) {
  return static_cast<uint8_t>((c * a + 127) / 255);
}

// ceil(2^32 ÷ a): multiplying by it and shifting divides exactly any numerator below
// 2^16 by a, which is far cheaper than a division per channel.
inline constexpr auto kReciprocals = [] {
  std::array<uint64_t, 256> r{};
  for (uint64_t a = 1; a < 256; ++a) r[a] = ((uint64_t{1} << 32) + a - 1) / a;
  return r;
}();

// c × 255 ÷ a rounded to nearest, at most 255; 0 where alpha is 0.
inline uint8_t unpremultiply(uint32_t c, uint32_t a) {
  const uint64_t v = ((c * 255 + a / 2) * kReciprocals[a]) >> 32;
  return static_cast<uint8_t>(v > 255 ? 255 : v);
}

// A fixed-point sum (with its rounding half already added) as an 8-bit sample.
inline uint8_t fixed_to_u8(int32_t acc) {
  const int32_t v = acc >> kFixedBits;
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Opaque rows, the common case, are only scanned; alpha 255 would leave them unchanged.
inline void premultiply_row(uint8_t* px, size_t pixels) {
  uint8_t all = 255;
  for (size_t i = 0; i < pixels; ++i) all &= px[i * 4 + 3];
  if (all == 255) return;
  for (size_t i = 0; i < pixels; ++i, px += 4) {
    const uint32_t a = px[3];
    px[0] = premultiply(px[0], a);
    px[1] = premultiply(px[1], a);
    px[2] = premultiply(px[2], a);
  }
}

inline void unpremultiply_row(uint8_t* px, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, px += 4) {
    const uint32_t a = px[3];
    if (a == 255) continue;
    px[0] = unpremultiply(px[0], a);
    px[1] = unpremultiply(px[1], a);
    px[2] = unpremultiply(px[2], a);
  }
}

// The fast resampler without its target-specific passes, so that the portable passes
// that other targets run are tested here too.
VoidResult<> fast_resize_portable(const RgbaRows& source, const SourceRegion& region,
                                  FastResizeFilter filter, std::span<uint8_t> dst,
                                  uint32_t dst_width, uint32_t dst_height);

}  // namespace imgbind::transformer::fast_resize_detail
