#include "transformer/resample/resample_fixed.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace imgbind::transformer::resample_detail {

namespace {

constexpr size_t kBlock = 16;

template <FixedInput kInput>
constexpr unsigned kChannels = kInput == FixedInput::PremultipliedLa ? 2 : 4;

using Bytes = uint8_t __attribute__((vector_size(kBlock)));
using Sums = int32_t __attribute__((vector_size(kBlock * 4)));
using Floats = float __attribute__((vector_size(kBlock * 4)));

template <FixedInput kInput>
Sums block_values(const uint8_t* p) {
  Bytes b;
  std::memcpy(&b, p, sizeof b);
  const Sums v = __builtin_convertvector(b, Sums);
  if constexpr (kInput == FixedInput::Straight) {
    return v;
  } else {
    constexpr unsigned C = kChannels<kInput>;
    Sums alpha;
    Sums is_alpha;
    for (unsigned j = 0; j < kBlock; ++j) {
      alpha[j] = v[j - j % C + C - 1];
      is_alpha[j] = j % C == C - 1 ? -1 : 0;
    }
    const Sums colour = (v * alpha + 1) >> 1;
    return ((v << kPremultipliedAlphaShift) & is_alpha) | (colour & ~is_alpha);
  }
}

// 16 samples at a time with every tap summed in registers.
template <FixedInput kInput>
size_t sum_blocks_portable(const uint8_t* rows, size_t stride, const int32_t* w, uint32_t count,
                           size_t span, float* out) {
  size_t i = 0;
  for (; i + kBlock <= span; i += kBlock) {
    const uint8_t* r = rows + i;
    Sums acc = block_values<kInput>(r) * w[0];
    for (uint32_t k = 1; k < count; ++k) {
      r += stride;
      acc += block_values<kInput>(r) * w[k];
    }
    const Floats f = __builtin_convertvector(acc, Floats);
    std::memcpy(out + i, &f, sizeof f);
  }
  return i;
}

#if defined(__SSE2__)
// Eight 16-bit values of a row, premultiplied when asked.
template <FixedInput kInput>
__m128i sse2_values(__m128i v) {
  if constexpr (kInput == FixedInput::Straight) {
    return v;
  } else {
    constexpr int kPick = kInput == FixedInput::PremultipliedLa ? 0xF5 : 0xFF;
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, kPick), kPick);
    const __m128i mask = kInput == FixedInput::PremultipliedLa
                             ? _mm_set_epi16(-1, 0, -1, 0, -1, 0, -1, 0)
                             : _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    // c × a stays below 2^16, so the low half of the product is all of it.
    const __m128i colour =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(v, alpha), _mm_set1_epi16(1)), 1);
    const __m128i shifted = _mm_slli_epi16(v, kPremultipliedAlphaShift);
    return _mm_or_si128(_mm_and_si128(mask, shifted), _mm_andnot_si128(mask, colour));
  }
}

// SSE2 has no 32-bit lane multiply; pmaddwd instead applies two taps at once to rows k
// and k + 1 interleaved sample by sample, with both weights in one 32-bit lane.
template <FixedInput kInput>
size_t sum_blocks_sse2(const uint8_t* rows, size_t stride, const int32_t* w, uint32_t count,
                       size_t span, float* out) {
  const __m128i zero = _mm_setzero_si128();
  size_t i = 0;
  for (; i + kBlock <= span; i += kBlock) {
    __m128i acc[4] = {zero, zero, zero, zero};
    for (uint32_t k = 0; k < count; k += 2) {
      const uint8_t* r0 = rows + k * stride + i;
      const bool both = k + 1 < count;
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0));
      const __m128i b =
          both ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + stride)) : zero;
      const uint32_t pair = static_cast<uint16_t>(w[k]) |
                            static_cast<uint32_t>(static_cast<uint16_t>(both ? w[k + 1] : 0)) << 16;
      const __m128i wk = _mm_set1_epi32(static_cast<int32_t>(pair));
      const __m128i a_lo = sse2_values<kInput>(_mm_unpacklo_epi8(a, zero));
      const __m128i a_hi = sse2_values<kInput>(_mm_unpackhi_epi8(a, zero));
      const __m128i b_lo = sse2_values<kInput>(_mm_unpacklo_epi8(b, zero));
      const __m128i b_hi = sse2_values<kInput>(_mm_unpackhi_epi8(b, zero));
      acc[0] = _mm_add_epi32(acc[0], _mm_madd_epi16(_mm_unpacklo_epi16(a_lo, b_lo), wk));
      acc[1] = _mm_add_epi32(acc[1], _mm_madd_epi16(_mm_unpackhi_epi16(a_lo, b_lo), wk));
      acc[2] = _mm_add_epi32(acc[2], _mm_madd_epi16(_mm_unpacklo_epi16(a_hi, b_hi), wk));
      acc[3] = _mm_add_epi32(acc[3], _mm_madd_epi16(_mm_unpackhi_epi16(a_hi, b_hi), wk));
    }
    for (int j = 0; j < 4; ++j) _mm_storeu_ps(out + i + 4 * j, _mm_cvtepi32_ps(acc[j]));
  }
  return i;
}
#endif

template <FixedInput kInput>
void sum_rows(bool allow_simd, const uint8_t* rows, size_t stride, const int32_t* w, uint32_t count,
              size_t span, float* out) {
#if defined(__SSE2__)
  const size_t done = allow_simd ? sum_blocks_sse2<kInput>(rows, stride, w, count, span, out)
                                 : sum_blocks_portable<kInput>(rows, stride, w, count, span, out);
#else
  const size_t done = sum_blocks_portable<kInput>(rows, stride, w, count, span, out);
#endif
  // The rest of the row, fewer than 16 samples and whole pixels.
  sum_rows_fixed_reference(kInput, rows + done, stride, w, count, span - done, out + done);
}

void dispatch(bool allow_simd, FixedInput input, const uint8_t* rows, size_t stride,
              const int32_t* w, uint32_t count, size_t span, float* out) {
  switch (input) {
    case FixedInput::Straight:
      return sum_rows<FixedInput::Straight>(allow_simd, rows, stride, w, count, span, out);
    case FixedInput::PremultipliedLa:
      return sum_rows<FixedInput::PremultipliedLa>(allow_simd, rows, stride, w, count, span, out);
    case FixedInput::PremultipliedRgba:
      break;
  }
  sum_rows<FixedInput::PremultipliedRgba>(allow_simd, rows, stride, w, count, span, out);
}

}  // namespace

bool fixed_weights_fit(const AxisTaps<int32_t>& taps, FixedInput input) {
  const int64_t largest_value =
      input == FixedInput::Straight ? 255 : 255 << kPremultipliedAlphaShift;
  const int64_t limit = (int64_t{1} << 31) / largest_value;
  for (size_t r = 0; r < taps.count.size(); ++r) {
    const int32_t* w = taps.weights.data() + r * taps.stride;
    int64_t magnitude = 0;
    for (uint32_t k = 0; k < taps.count[r]; ++k) {
      if (w[k] < -32768 || w[k] > 32767) return false;
      magnitude += w[k] < 0 ? -int64_t{w[k]} : w[k];
    }
    if (magnitude >= limit) return false;
  }
  return true;
}

void sum_rows_fixed(FixedInput input, const uint8_t* rows, size_t stride, const int32_t* w,
                    uint32_t count, size_t span, float* out) {
  dispatch(true, input, rows, stride, w, count, span, out);
}

void sum_rows_fixed_portable(FixedInput input, const uint8_t* rows, size_t stride, const int32_t* w,
                             uint32_t count, size_t span, float* out) {
  dispatch(false, input, rows, stride, w, count, span, out);
}

}  // namespace imgbind::transformer::resample_detail
