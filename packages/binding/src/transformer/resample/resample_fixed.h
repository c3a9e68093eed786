#pragma once

#include <cstddef>
#include <cstdint>

#include "transformer/resample/taps.h"

// The vertical pass of 8-bit resampling in fixed point: integer sums are exact, so the
// vector forms and the scalar reference agree byte for byte on every target.
namespace imgbind::transformer::resample_detail {

// Premultiplied rows hold 16-bit values: colours as (c × a + 1) >> 1 and alpha as a << 7,
// both below 2^15, so colour × alpha keeps 15 of its 16 bits. The straight colour is then
// 256 × colour sum ÷ alpha sum.
inline constexpr int kAlphaShift = 7;
inline constexpr float kColourRatio = 256.0f;
inline constexpr int32_t kLargestPremultiplied = 255 << kAlphaShift;

// One row of pixels of C channels (2 or 4, alpha last) as premultiplied values; the
// reference does the same in plain scalar code.
template <unsigned C>
void premultiply_row(const uint8_t* row, size_t pixels, int16_t* out);
template <unsigned C>
void premultiply_row_reference(const uint8_t* row, size_t pixels, int16_t* out);

// Whether `taps` suits the sums below for samples up to `largest`: every weight fits 16
// bits and no sum can leave the range of int32.
bool fixed_weights_fit(const AxisTaps<int32_t>& taps, int32_t largest);

// out[i] = Σ w[k] × rows[k][i] over k < count, for i < span, as float; T is uint8_t
// (straight samples) or int16_t (premultiplied values, never negative).
template <class T>
void sum_rows_fixed(const T* const* rows, const int32_t* w, uint32_t count, size_t span,
                    float* out);

// The same without target-specific code, so that the form other targets run is tested
// here too, and in plain scalar code as the reference.
template <class T>
void sum_rows_fixed_portable(const T* const* rows, const int32_t* w, uint32_t count, size_t span,
                             float* out);
template <class T>
void sum_rows_fixed_reference(const T* const* rows, const int32_t* w, uint32_t count, size_t span,
                              float* out);

}  // namespace imgbind::transformer::resample_detail
