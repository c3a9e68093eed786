#pragma once

#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <optional>

#include "transformer/resample/fast_resize_common.h"

namespace imgbind::transformer::fast_resize_detail {

// SSE2 has no 32-bit lane multiply; pmaddwd instead applies two taps at once to 16-bit
// pairs of samples. That needs every weight to fit in 16 bits, which normalised weights
// do; make() declines otherwise.
class Sse2Passes {
 public:
  static Result<std::optional<Sse2Passes>> make(const Taps& taps, uint32_t dst_width) {
    if (!fits_16_bits(taps.h) || !fits_16_bits(taps.v)) return std::optional<Sse2Passes>{};
    Sse2Passes p(taps.h, dst_width);
    p.pair_stride_ = (taps.h.stride + 1) / 2;
    IMGBIND_ASSIGN_OR_RETURN(p.pairs_, allocate_scratch<int32_t>(dst_width, p.pair_stride_));
    for (uint32_t x = 0; x < dst_width; ++x) {
      const int32_t* w = taps.h.weights.data() + static_cast<size_t>(x) * taps.h.stride;
      int32_t* out = p.pairs_.data() + static_cast<size_t>(x) * p.pair_stride_;
      for (uint32_t k = 0; k < p.pair_stride_; ++k) {
        out[k] = pack_weight_pair(w[2 * k], 2 * k + 1 < taps.h.count[x] ? w[2 * k + 1] : 0);
      }
    }
    return std::optional<Sse2Passes>(std::move(p));
  }

  // Pixels k and k + 1 as (r0 r1 g0 g1 b0 b1 a0 a1) against (w0 w1) pairs. `row` must
  // have one readable pixel past the last one the taps reach.
  void horizontal(const uint8_t* row, uint8_t* out) const {
    const __m128i zero = _mm_setzero_si128();
    for (uint32_t x = 0; x < width_; ++x, out += 4) {
      const uint8_t* p = row + static_cast<size_t>(h_->first[x] - h_->lo) * 4;
      const int32_t* w = pairs_.data() + static_cast<size_t>(x) * pair_stride_;
      // Two sums, so that consecutive additions do not wait on each other.
      __m128i acc = _mm_set1_epi32(kHalf);
      __m128i acc2 = zero;
      const uint32_t pairs = (h_->count[x] + 1) / 2;
      uint32_t k = 0;
      for (; k + 1 < pairs; k += 2, p += 16) {
        acc = _mm_add_epi32(acc, madd_pair(p, w[k]));
        acc2 = _mm_add_epi32(acc2, madd_pair(p + 8, w[k + 1]));
      }
      if (k < pairs) acc = _mm_add_epi32(acc, madd_pair(p, w[k]));
      acc = _mm_add_epi32(acc, acc2);
      const __m128i words = _mm_packs_epi32(_mm_srai_epi32(acc, kFixedBits), zero);
      const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, zero));
      std::memcpy(out, &bytes, 4);
    }
  }

  // 16 output bytes at a time with every tap summed in registers: rows k and k + 1 are
  // interleaved byte by byte so that one pmaddwd applies both of their weights.
  void vertical(const uint8_t* rows, const int32_t* w, uint32_t count, uint8_t* out) const {
    const size_t n = static_cast<size_t>(width_) * 4;
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
      __m128i acc[4];
      for (__m128i& a : acc) a = _mm_set1_epi32(kHalf);
      for (uint32_t k = 0; k < count; k += 2) {
        const uint8_t* r0 = rows + k * n + i;
        const bool both = k + 1 < count;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0));
        const __m128i b = both ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + n)) : zero;
        const __m128i wk = _mm_set1_epi32(pack_weight_pair(w[k], both ? w[k + 1] : 0));
        const __m128i lo = _mm_unpacklo_epi8(a, b);
        const __m128i hi = _mm_unpackhi_epi8(a, b);
        acc[0] = _mm_add_epi32(acc[0], _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), wk));
        acc[1] = _mm_add_epi32(acc[1], _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), wk));
        acc[2] = _mm_add_epi32(acc[2], _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), wk));
        acc[3] = _mm_add_epi32(acc[3], _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), wk));
      }
      for (__m128i& a : acc) a = _mm_srai_epi32(a, kFixedBits);
      const __m128i words0 = _mm_packs_epi32(acc[0], acc[1]);
      const __m128i words1 = _mm_packs_epi32(acc[2], acc[3]);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words0, words1));
    }
    for (; i < n; ++i) {
      int32_t sum = kHalf;
      for (uint32_t k = 0; k < count; ++k) sum += rows[k * n + i] * w[k];
      out[i] = fixed_to_u8(sum);
    }
  }

 private:
  Sse2Passes(const AxisTaps<int32_t>& h, uint32_t width) : h_(&h), width_(width) {}

  // Pixels p[0..3] and p[4..7] times the packed weight pair, channel by channel.
  static __m128i madd_pair(const uint8_t* p, int32_t weights) {
    const __m128i two = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                          _mm_setzero_si128());
    const __m128i interleaved = _mm_unpacklo_epi16(two, _mm_srli_si128(two, 8));
    return _mm_madd_epi16(interleaved, _mm_set1_epi32(weights));
  }

  static bool fits_16_bits(const AxisTaps<int32_t>& taps) {
    for (const int32_t w : taps.weights) {
      if (w < -32768 || w > 32767) return false;
    }
    return true;
  }

  const AxisTaps<int32_t>* h_;
  uint32_t width_;
  Scratch<int32_t> pairs_;
  uint32_t pair_stride_ = 0;
};

}  // namespace imgbind::transformer::fast_resize_detail

#endif
