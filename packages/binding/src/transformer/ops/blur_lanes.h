#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>

#include "transformer/ops/sample_math.h"

// The inner loops of the blur, each in a scalar form and in a four-lane form that gives
// the same bits for every sample: the lanes only compute neighbouring samples side by
// side.

namespace imgbind::transformer {

// out[s] = 0 + Σ_k first[s + k × stride] × w[k] for s < len, in f32 in ascending k with a
// separate multiply and add.

// A tap at a time across all the outputs.
template <class Src>
void weighted_sums_scalar(const Src* first, size_t stride, std::span<const float> w, size_t len,
                          float* out) {
  std::fill(out, out + len, 0.0f);
  for (size_t k = 0; k < w.size(); ++k) {
    const Src* src = first + k * stride;
    const float wk = w[k];
    for (size_t s = 0; s < len; ++s) out[s] = out[s] + static_cast<float>(src[s]) * wk;
  }
}

namespace lanes {

using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));
using U16x8 = uint16_t __attribute__((vector_size(16)));
using U8x16 = uint8_t __attribute__((vector_size(16)));

template <class To, class From>
To bits(From v) {
  static_assert(sizeof(To) == sizeof(From));
  To out;
  std::memcpy(&out, &v, sizeof out);
  return out;
}

constexpr bool kLittle = std::endian::native == std::endian::little;

// Lanes [8h, 8h + 8) of v, zero-extended to 16 bits: an interleave with zeros.
template <int H>
U16x8 widen_half(U8x16 v) {
  constexpr int o = 8 * H;
  const U8x16 z = {};
  if constexpr (kLittle) {
    return bits<U16x8>(__builtin_shufflevector(v, z, o, o + 16, o + 1, o + 17, o + 2, o + 18, o + 3,
                                               o + 19, o + 4, o + 20, o + 5, o + 21, o + 6, o + 22,
                                               o + 7, o + 23));
  } else {
    return bits<U16x8>(__builtin_shufflevector(z, v, o, o + 16, o + 1, o + 17, o + 2, o + 18, o + 3,
                                               o + 19, o + 4, o + 20, o + 5, o + 21, o + 6, o + 22,
                                               o + 7, o + 23));
  }
}

// Lanes [4h, 4h + 4) of v as floats.
template <int H>
F4 widen_half(U16x8 v) {
  constexpr int o = 4 * H;
  const U16x8 z = {};
  I4 i;
  if constexpr (kLittle) {
    i = bits<I4>(
        __builtin_shufflevector(v, z, o, o + 8, o + 1, o + 9, o + 2, o + 10, o + 3, o + 11));
  } else {
    i = bits<I4>(
        __builtin_shufflevector(z, v, o, o + 8, o + 1, o + 9, o + 2, o + 10, o + 3, o + 11));
  }
  return __builtin_convertvector(i, F4);
}

// Sixteen consecutive samples as four vectors of floats, converted exactly.
struct Block {
  F4 v[4];
};

inline Block load(const uint8_t* p) {
  U8x16 b;
  std::memcpy(&b, p, sizeof b);
  const U16x8 lo = widen_half<0>(b);
  const U16x8 hi = widen_half<1>(b);
  return {{widen_half<0>(lo), widen_half<1>(lo), widen_half<0>(hi), widen_half<1>(hi)}};
}

inline Block load(const uint16_t* p) {
  U16x8 a;
  U16x8 b;
  std::memcpy(&a, p, sizeof a);
  std::memcpy(&b, p + 8, sizeof b);
  return {{widen_half<0>(a), widen_half<1>(a), widen_half<0>(b), widen_half<1>(b)}};
}

inline Block load(const float* p) {
  Block out;
  std::memcpy(&out.v, p, sizeof out.v);
  return out;
}

// clamp_round<T> of four values.
template <class T>
I4 round4(F4 v) {
  const F4 zero = {};
  const F4 max = F4{} + static_cast<float>(std::numeric_limits<T>::max());
  const F4 half = F4{} + 0.5f;
  const F4 positive = bits<F4>(bits<I4>(v) & (v > zero));  // NaN and below zero: +0
  const I4 big = positive >= max;
  const F4 t = bits<F4>((bits<I4>(positive) & ~big) | (bits<I4>(max) & big));
  const I4 whole = __builtin_convertvector(t, I4);
  return whole - ((t - __builtin_convertvector(whole, F4)) >= half);  // true is −1
}

}  // namespace lanes

// Sixteen outputs at a time in four-lane vectors, whose sums stay in registers across the
// taps; the last few outputs go through the scalar form.
template <class Src>
void weighted_sums(const Src* first, size_t stride, std::span<const float> w, size_t len,
                   float* out) {
  constexpr size_t kBlock = 16;
  size_t s = 0;
  for (; s + kBlock <= len; s += kBlock) {
    lanes::F4 acc[4] = {};
    const Src* src = first + s;
    for (size_t k = 0; k < w.size(); ++k, src += stride) {
      const lanes::Block b = lanes::load(src);
      const float wk = w[k];
      for (int q = 0; q < 4; ++q) acc[q] = acc[q] + b.v[q] * wk;
    }
    std::memcpy(out + s, acc, sizeof acc);
  }
  if (s < len) weighted_sums_scalar(first + s, stride, w, len - s, out + s);
}

// out[i] = clamp_round<T>(v[i]) for i < n, four at a time.
template <class T>
void clamp_round_all(const float* v, size_t n, T* out) {
  constexpr size_t kBlock = 64;
  int32_t rounded[kBlock];
  size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    for (size_t j = 0; j < kBlock; j += 4) {
      lanes::F4 x;
      std::memcpy(&x, v + i + j, sizeof x);
      const lanes::I4 r = lanes::round4<T>(x);
      std::memcpy(rounded + j, &r, sizeof r);
    }
    for (size_t j = 0; j < kBlock; ++j) out[i + j] = static_cast<T>(rounded[j]);
  }
  for (; i < n; ++i) out[i] = clamp_round<T>(v[i]);
}

}  // namespace imgbind::transformer
