#pragma once

#include <cstdint>

#include "common/result.h"
#include "transformer/resample/kernels.h"
#include "transformer/resample/scratch.h"

namespace imgbind::transformer {

// Which source pixels of one axis each output pixel draws from, and with what weights:
// output i uses sources first[i] .. first[i] + count[i] − 1 with the weights at
// weights[i × stride ...]. `lo` and `hi` bound every source index used (hi exclusive).
template <class W>
struct AxisTaps {
  Scratch<uint32_t> first;
  Scratch<uint32_t> count;
  Scratch<W> weights;
  uint32_t stride = 0;
  uint32_t lo = 0;
  uint32_t hi = 0;
};

// One axis of a resample: `in` source pixels, of which the region [start, start + length)
// is mapped onto `out` output pixels; only outputs [first_out, first_out + count_out) are
// wanted (a window of the full output).
struct AxisMapping {
  uint32_t in = 0;
  double start = 0;
  double length = 0;
  uint32_t out = 0;
  uint32_t first_out = 0;
  uint32_t count_out = 0;
};

// Normalised kernel weights, widened by the scale when downscaling; a kernel without a
// weight function picks the nearest source pixel. Both axes of the mapping must be
// non-empty. Mapping the whole axis onto an equal size gives single taps of weight 1.
Result<AxisTaps<float>> float_taps(const AxisMapping& axis, const Kernel& kernel);

// The same weights in fixed point, summing to exactly 1 << kFixedBits per output.
inline constexpr int kFixedBits = 14;
Result<AxisTaps<int32_t>> fixed_taps(const AxisMapping& axis, const Kernel& kernel);

// Two weights that fit 16 bits in one 32-bit lane, the first in the low half: the form in
// which pmaddwd applies two taps at once.
inline int32_t pack_weight_pair(int32_t first, int32_t second) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(first)) |
                              static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16);
}

}  // namespace imgbind::transformer
