#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "transformer/resample/fast_resize_common.h"

namespace imgbind::transformer::fast_resize_detail {

// The two passes in portable C++: GCC and Clang lower the four-lane type to the target's
// vectors (NEON multiplies 32-bit lanes natively) or to scalar code.
class PortablePasses {
 public:
  static Result<PortablePasses> make(const Taps& taps, uint32_t dst_width) {
    return PortablePasses(taps.h, dst_width);
  }

  void horizontal(const uint8_t* row, uint8_t* out) const {
    using Lanes = int32_t __attribute__((vector_size(16)));
    for (uint32_t x = 0; x < width_; ++x, out += 4) {
      const uint8_t* p = row + static_cast<size_t>(h_->first[x] - h_->lo) * 4;
      const int32_t* w = h_->weights.data() + static_cast<size_t>(x) * h_->stride;
      Lanes acc = {kHalf, kHalf, kHalf, kHalf};
      for (uint32_t k = 0; k < h_->count[x]; ++k, p += 4) {
        const Lanes px = {p[0], p[1], p[2], p[3]};
        acc += px * w[k];
      }
      for (int c = 0; c < 4; ++c) out[c] = fixed_to_u8(acc[c]);
    }
  }

  // A block of columns at a time through every row: the inner loops run over contiguous
  // bytes and vectorise, and the sums stay in cache.
  void vertical(const uint8_t* rows, const int32_t* w, uint32_t count, uint8_t* out) const {
    constexpr size_t kBlock = 256;
    const size_t n = static_cast<size_t>(width_) * 4;
    int32_t acc[kBlock];
    for (size_t begin = 0; begin < n; begin += kBlock) {
      const size_t len = std::min(kBlock, n - begin);
      const uint8_t* r = rows + begin;
      for (size_t i = 0; i < len; ++i) acc[i] = kHalf + r[i] * w[0];
      for (uint32_t k = 1; k < count; ++k) {
        r += n;
        const int32_t wk = w[k];
        for (size_t i = 0; i < len; ++i) acc[i] += r[i] * wk;
      }
      for (size_t i = 0; i < len; ++i) out[begin + i] = fixed_to_u8(acc[i]);
    }
  }

 private:
  PortablePasses(const AxisTaps<int32_t>& h, uint32_t width) : h_(&h), width_(width) {}

  const AxisTaps<int32_t>* h_;
  uint32_t width_;
};

}  // namespace imgbind::transformer::fast_resize_detail
