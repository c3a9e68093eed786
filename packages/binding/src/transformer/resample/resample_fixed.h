#pragma once

#include <cstddef>
#include <cstdint>

#include "transformer/resample/taps.h"

// The vertical pass of 8-bit resampling in fixed point: integer sums are exact, so the
// vector forms and the scalar reference agree byte for byte on every target.
namespace imgbind::transformer::resample_detail {

// How the 8-bit samples enter the sums: as they are, or premultiplied, pixels of two or
// four channels with alpha last. Premultiplied colours enter as (c × a + 1) >> 1 and
// alpha as a << 7, which keeps both below 2^15 with the colour at 16-bit precision; the
// straight colour is then 256 × colour sum ÷ alpha sum.
enum class FixedInput { Straight, PremultipliedLa, PremultipliedRgba };

inline constexpr float kPremultipliedColourRatio = 256.0f;
inline constexpr int kPremultipliedAlphaShift = 7;

// Whether `taps` suits the sums below for `input`: every weight fits 16 bits and no sum
// can leave the range of int32.
bool fixed_weights_fit(const AxisTaps<int32_t>& taps, FixedInput input);

// out[i] = Σ w[k] × value(rows[k × stride + i]) over k < count, for i < span, as float.
// `rows` and `span` cover whole pixels.
void sum_rows_fixed(FixedInput input, const uint8_t* rows, size_t stride, const int32_t* w,
                    uint32_t count, size_t span, float* out);

// The same without target-specific code, so that the form other targets run is tested
// here too, and in plain scalar code as the reference.
void sum_rows_fixed_portable(FixedInput input, const uint8_t* rows, size_t stride, const int32_t* w,
                             uint32_t count, size_t span, float* out);
void sum_rows_fixed_reference(FixedInput input, const uint8_t* rows, size_t stride,
                              const int32_t* w, uint32_t count, size_t span, float* out);

// The value one sample enters the sums with; `alpha` is its pixel's alpha.
inline int32_t fixed_input_value(FixedInput input, uint8_t sample, uint8_t alpha, bool is_alpha) {
  if (input == FixedInput::Straight) return sample;
  if (is_alpha) return int32_t{sample} << kPremultipliedAlphaShift;
  return (int32_t{sample} * alpha + 1) >> 1;
}

}  // namespace imgbind::transformer::resample_detail
