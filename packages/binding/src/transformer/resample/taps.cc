/*
 * Builds, for one axis, the table of source pixels and weights that each wanted output pixel draws
 * from. The geometry step fixes the scale, the kernel widening and the row stride; each output's
 * weights are then computed in double precision into one shared scratch row. A store callback
 * converts that row to float or fixed point and may shorten it, so the recorded start, count and
 * overall source bounds are taken after it has run. Allocation failures return before the first
 * row is computed.
 */
#include "transformer/resample/taps.h"

#include <algorithm>
#include <cmath>

#include "common/saturate.h"

namespace imgbind::transformer {

namespace {

bool is_identity(const AxisMapping& axis) {
  // The comparison is exact, and the output window plays no part, so a window of an unscaled axis
  // still takes the single-tap path.
  return axis.out == axis.in && axis.start == 0.0 && axis.length == axis.in;
}

// A source position as an index clamped to [0, in].
uint32_t clamp_index(double v, uint32_t in) {
  // Written as a negated test so that NaN also ends up at 0; the cast below then sees only values
  // strictly between 0 and `in`.
  if (!(v > 0.0)) return 0;
  if (v >= in) return in;
  return static_cast<uint32_t>(v);
}

struct Geometry {
  double scale = 1;
  double ratio = 1;  // how far the kernel is widened
  uint32_t stride = 1;
};

Geometry axis_geometry(const AxisMapping& axis, const Kernel& kernel) {
  Geometry g;
  g.scale = axis.length / axis.out;
  // Enlarging gives a scale below 1; holding the ratio at 1 keeps the kernel from shrinking below
  // its own support.
  g.ratio = std::max(g.scale, 1.0);
  if (kernel.weight && !is_identity(axis)) {
    // Rounding the window outwards adds less than one pixel on each side, hence the 2. Support 3
    // at ratio 2.5 gives 15 + 2 = 17 weights per output.
    const double span = std::ceil(2.0 * kernel.support * g.ratio) + 2.0;
    g.stride = static_cast<uint32_t>(std::min<uint64_t>(axis.in, saturate_trunc<uint64_t>(span)));
  }
  return g;
}

// The weights of one output pixel, normalised to sum 1; `w` has room for the stride.
uint32_t output_weights(const Kernel& kernel, const AxisMapping& axis, const Geometry& g,
                        uint32_t i, double* w, uint32_t& first) {
  if (is_identity(axis)) {
    first = i;
    w[0] = 1.0;
    return 1;
  }
  // Pixel centres lie at half positions: 4 sources onto 2 outputs give scale 2 and centres 1.0 and
  // 3.0, not 0 and 2.
  const double center = axis.start + (i + 0.5) * g.scale;
  if (kernel.weight) {
    const double support = kernel.support * g.ratio;
    uint32_t lo = clamp_index(std::floor(center - support), axis.in);
    const uint32_t end = clamp_index(std::ceil(center + support), axis.in);
    // The stride is the room in `w`, so it also caps the window; the sum is 64-bit so that it
    // cannot wrap.
    uint32_t hi = static_cast<uint32_t>(std::min<uint64_t>(end, uint64_t{lo} + g.stride));
    double sum = 0;
    for (uint32_t j = lo; j < hi; ++j) {
      w[j - lo] = kernel.weight((j + 0.5 - center) / g.ratio);
      sum += w[j - lo];
    }
    // Leading zeros are dropped by shifting the row: {0, 0.5, 0.5} from source 4 becomes {0.5,
    // 0.5} from source 5. The copy has to come before `lo` moves, because it needs the old length.
    uint32_t zeros = 0;
    while (lo + zeros < hi && w[zeros] == 0.0) ++zeros;
    std::copy(w + zeros, w + (hi - lo), w);
    lo += zeros;
    while (hi > lo && w[hi - lo - 1] == 0.0) --hi;
    // An empty window, all-zero weights or a zero sum cannot be normalised, so those cases fall
    // through to the nearest pixel.
    if (hi > lo && sum != 0.0) {
      for (uint32_t k = 0; k < hi - lo; ++k) w[k] /= sum;
      first = lo;
      return hi - lo;
    }
  }
  // A centre at or past the end clamps to `in`, one beyond the last index, so the result is
  // limited to in - 1; this relies on a non-empty axis.
  first = std::min(clamp_index(std::floor(center), axis.in), axis.in - 1);
  w[0] = 1.0;
  return 1;
}

template <class W, class Store>
Result<AxisTaps<W>> build_taps(const AxisMapping& axis, const Kernel& kernel, Store store) {
  const Geometry g = axis_geometry(axis, kernel);
  AxisTaps<W> taps;
  taps.stride = g.stride;
  IMGBIND_ASSIGN_OR_RETURN(taps.first, allocate_scratch<uint32_t>(axis.count_out));
  IMGBIND_ASSIGN_OR_RETURN(taps.count, allocate_scratch<uint32_t>(axis.count_out));
  IMGBIND_ASSIGN_OR_RETURN(taps.weights, allocate_scratch<W>(axis.count_out, g.stride));
  IMGBIND_ASSIGN_OR_RETURN(Scratch<double> w, allocate_scratch<double>(g.stride));
  taps.lo = axis.in;
  taps.hi = 0;
  for (uint32_t k = 0; k < axis.count_out; ++k) {
    uint32_t first = 0;
    uint32_t count = output_weights(kernel, axis, g, axis.first_out + k, w.data(), first);
    W* out = taps.weights.data() + static_cast<size_t>(k) * g.stride;
    count = store(w.data(), count, out, first);
    // The weights buffer starts uninitialised, so the unused tail of the row must be zeroed for
    // code that reads a full stride.
    std::fill(out + count, out + g.stride, W{0});
    taps.first[k] = first;
    taps.count[k] = count;
    taps.lo = std::min(taps.lo, first);
    taps.hi = std::max(taps.hi, first + count);
  }
  // With no outputs wanted the loop leaves lo = in and hi = 0; this turns them into the empty
  // range [0, 0).
  if (taps.lo > taps.hi) taps.lo = taps.hi;
  return taps;
}

}  // namespace

Result<AxisTaps<float>> float_taps(const AxisMapping& axis, const Kernel& kernel) {
  return build_taps<float>(axis, kernel,
                           [](const double* w, uint32_t count, float* out, uint32_t&) {
                             for (uint32_t k = 0; k < count; ++k) out[k] = static_cast<float>(w[k]);
                             return count;
                           });
}

Result<AxisTaps<int32_t>> fixed_taps(const AxisMapping& axis, const Kernel& kernel) {
  constexpr int32_t kOne = 1 << kFixedBits;
  return build_taps<int32_t>(
      axis, kernel, [](const double* w, uint32_t count, int32_t* out, uint32_t& first) {
        int64_t sum = 0;
        uint32_t largest = 0;
        for (uint32_t k = 0; k < count; ++k) {
          // Normalised weights stay far inside this range; the clamp only keeps the cast
          // defined.
          out[k] = static_cast<int32_t>(std::clamp(std::round(w[k] * kOne), -1e6, 1e6));
          // Three weights of 1/3 each round to 5461 and sum to 16383, so the residue of 1 makes
          // the first of them 5462; ties keep the earliest index.
          sum += out[k];
          if (out[k] > out[largest]) largest = k;
        }
        // The rounding residue goes to the largest weight, so a constant row stays
        // constant and opaque stays exactly opaque.
        out[largest] += static_cast<int32_t>(kOne - sum);
        // Weights that rounded to zero are trimmed from both ends, but one tap is kept; `first`
        // advances by the number dropped in front so the rest still meet their own sources.
        uint32_t begin = 0;
        while (begin + 1 < count && out[begin] == 0) ++begin;
        while (count > begin + 1 && out[count - 1] == 0) --count;
        if (begin > 0) std::copy(out + begin, out + count, out);
        first += begin;
        return count - begin;
      });
}

}  // namespace imgbind::transformer
