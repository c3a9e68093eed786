#include "transformer/resample/resample_fixed.h"

#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace imgbind::transformer::resample_detail {

namespace {

constexpr size_t kBlock = 16;

// A block of samples as one vector (spelt out: the attribute does not apply to a
// template parameter).
template <class T>
struct SampleBlock;
template <>
struct SampleBlock<uint8_t> {
  using type = uint8_t __attribute__((vector_size(kBlock)));
};
template <>
struct SampleBlock<int16_t> {
  using type = int16_t __attribute__((vector_size(kBlock * 2)));
};

// 16 samples at a time with every tap summed in registers.
template <class T>
size_t sum_blocks_portable(const T* const* rows, const int32_t* w, uint32_t count, size_t span,
                           float* out) {
  using Samples = typename SampleBlock<T>::type;
  using Sums = int32_t __attribute__((vector_size(kBlock * 4)));
  using Floats = float __attribute__((vector_size(kBlock * 4)));
  size_t i = 0;
  for (; i + kBlock <= span; i += kBlock) {
    Samples v;
    std::memcpy(&v, rows[0] + i, sizeof v);
    Sums acc = __builtin_convertvector(v, Sums) * w[0];
    for (uint32_t k = 1; k < count; ++k) {
      std::memcpy(&v, rows[k] + i, sizeof v);
      acc += __builtin_convertvector(v, Sums) * w[k];
    }
    const Floats f = __builtin_convertvector(acc, Floats);
    std::memcpy(out + i, &f, sizeof f);
  }
  return i;
}

#if defined(__SSE2__)
// Samples i .. i + 7 of a row as 16-bit lanes (`lower`), or i + 8 .. i + 15.
template <class T>
__m128i words(const T* row, size_t i, bool lower) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    return lower ? _mm_unpacklo_epi8(b, zero) : _mm_unpackhi_epi8(b, zero);
  } else {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i + (lower ? 0 : 8)));
  }
}

// SSE2 has no 32-bit lane multiply; pmaddwd instead applies two taps at once to rows k
// and k + 1 interleaved sample by sample, with both weights in one 32-bit lane. Starts at
// sample `i` and returns where the blocks end.
template <class T>
size_t sum_blocks_sse2(const T* const* rows, const int32_t* w, uint32_t count, size_t span,
                       float* out, size_t i) {
  const __m128i zero = _mm_setzero_si128();
  for (; i + kBlock <= span; i += kBlock) {
    __m128i acc[4] = {zero, zero, zero, zero};
    for (uint32_t k = 0; k < count; k += 2) {
      const bool both = k + 1 < count;
      const __m128i wk = _mm_set1_epi32(pack_weight_pair(w[k], both ? w[k + 1] : 0));
      const __m128i a_lo = words(rows[k], i, true);
      const __m128i a_hi = words(rows[k], i, false);
      const __m128i b_lo = both ? words(rows[k + 1], i, true) : zero;
      const __m128i b_hi = both ? words(rows[k + 1], i, false) : zero;
      acc[0] = _mm_add_epi32(acc[0], _mm_madd_epi16(_mm_unpacklo_epi16(a_lo, b_lo), wk));
      acc[1] = _mm_add_epi32(acc[1], _mm_madd_epi16(_mm_unpackhi_epi16(a_lo, b_lo), wk));
      acc[2] = _mm_add_epi32(acc[2], _mm_madd_epi16(_mm_unpacklo_epi16(a_hi, b_hi), wk));
      acc[3] = _mm_add_epi32(acc[3], _mm_madd_epi16(_mm_unpackhi_epi16(a_hi, b_hi), wk));
    }
    for (int j = 0; j < 4; ++j) _mm_storeu_ps(out + i + 4 * j, _mm_cvtepi32_ps(acc[j]));
  }
  return i;
}

// Premultiplies 16 samples (whole pixels) at a time; returns how many it did.
template <unsigned C>
size_t premultiply_blocks_sse2(const uint8_t* row, size_t samples, int16_t* out) {
  constexpr int kPick = C == 2 ? 0xF5 : 0xFF;  // each pixel's alpha into all its lanes
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi16(1);
  const __m128i is_alpha =
      C == 2 ? _mm_set_epi16(-1, 0, -1, 0, -1, 0, -1, 0) : _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  size_t i = 0;
  for (; i + kBlock <= samples; i += kBlock) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    for (int half = 0; half < 2; ++half) {
      const __m128i v = half == 0 ? _mm_unpacklo_epi8(b, zero) : _mm_unpackhi_epi8(b, zero);
      const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, kPick), kPick);
      // c × a stays below 2^16, so the low half of the product is all of it.
      const __m128i colour = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(v, alpha), one), 1);
      const __m128i shifted = _mm_slli_epi16(v, kAlphaShift);
      const __m128i values =
          _mm_or_si128(_mm_and_si128(is_alpha, shifted), _mm_andnot_si128(is_alpha, colour));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8 * half), values);
    }
  }
  return i;
}
#endif

#if defined(__x86_64__)
// The same pairing of taps as the SSE2 form, 32 samples a block. Only built for this
// function, and only run where the processor has AVX2; the sums are exact integers, so
// which form ran never shows in the result.
template <class T>
__attribute__((target("avx2"))) __m256i words_avx2(const T* row, size_t i) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)));
  } else {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i));
  }
}

template <class T>
__attribute__((target("avx2"))) size_t sum_blocks_avx2(const T* const* rows, const int32_t* w,
                                                       uint32_t count, size_t span, float* out) {
  constexpr size_t kWide = 2 * kBlock;
  const __m256i zero = _mm256_setzero_si256();
  size_t i = 0;
  for (; i + kWide <= span; i += kWide) {
    __m256i acc[4] = {zero, zero, zero, zero};
    for (uint32_t k = 0; k < count; k += 2) {
      const bool both = k + 1 < count;
      const __m256i wk = _mm256_set1_epi32(pack_weight_pair(w[k], both ? w[k + 1] : 0));
      for (size_t half = 0; half < 2; ++half) {
        const __m256i a = words_avx2(rows[k], i + half * kBlock);
        const __m256i b = both ? words_avx2(rows[k + 1], i + half * kBlock) : zero;
        // Unpacking works within 128-bit lanes: the low sums hold samples 0-3 and 8-11,
        // the high ones 4-7 and 12-15.
        __m256i& low = acc[2 * half];
        __m256i& high = acc[2 * half + 1];
        low = _mm256_add_epi32(low, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), wk));
        high = _mm256_add_epi32(high, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), wk));
      }
    }
    for (size_t half = 0; half < 2; ++half) {
      const __m256i lo = acc[2 * half];
      const __m256i hi = acc[2 * half + 1];
      float* dst = out + i + half * kBlock;
      _mm256_storeu_ps(dst, _mm256_cvtepi32_ps(_mm256_permute2x128_si256(lo, hi, 0x20)));
      _mm256_storeu_ps(dst + 8, _mm256_cvtepi32_ps(_mm256_permute2x128_si256(lo, hi, 0x31)));
    }
  }
  return i;
}

bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}
#endif

// The rest of a row after the vector blocks, fewer than 16 samples.
template <class T>
void sum_rest(const T* const* rows, const int32_t* w, uint32_t count, size_t done, size_t span,
              float* out) {
  for (size_t i = done; i < span; ++i) {
    int32_t sum = 0;
    for (uint32_t k = 0; k < count; ++k) sum += w[k] * rows[k][i];
    out[i] = static_cast<float>(sum);
  }
}

}  // namespace

template <unsigned C>
void premultiply_row(const uint8_t* row, size_t pixels, int16_t* out) {
  size_t done = 0;
#if defined(__SSE2__)
  done = premultiply_blocks_sse2<C>(row, pixels * C, out);
#endif
  premultiply_row_reference<C>(row + done, pixels - done / C, out + done);
}

template void premultiply_row<2>(const uint8_t*, size_t, int16_t*);
template void premultiply_row<4>(const uint8_t*, size_t, int16_t*);

bool fixed_weights_fit(const AxisTaps<int32_t>& taps, int32_t largest) {
  const int64_t limit = (int64_t{1} << 31) / largest;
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

template <class T>
void sum_rows_fixed(const T* const* rows, const int32_t* w, uint32_t count, size_t span,
                    float* out) {
#if defined(__SSE2__)
  size_t done = 0;
#if defined(__x86_64__)
  if (has_avx2()) done = sum_blocks_avx2(rows, w, count, span, out);
#endif
  done = sum_blocks_sse2(rows, w, count, span, out, done);
  sum_rest(rows, w, count, done, span, out);
#else
  sum_rows_fixed_portable(rows, w, count, span, out);
#endif
}

template <class T>
void sum_rows_fixed_portable(const T* const* rows, const int32_t* w, uint32_t count, size_t span,
                             float* out) {
  sum_rest(rows, w, count, sum_blocks_portable(rows, w, count, span, out), span, out);
}

template void sum_rows_fixed(const uint8_t* const*, const int32_t*, uint32_t, size_t, float*);
template void sum_rows_fixed(const int16_t* const*, const int32_t*, uint32_t, size_t, float*);
template void sum_rows_fixed_portable(const uint8_t* const*, const int32_t*, uint32_t, size_t,
                                      float*);
template void sum_rows_fixed_portable(const int16_t* const*, const int32_t*, uint32_t, size_t,
                                      float*);

}  // namespace imgbind::transformer::resample_detail
