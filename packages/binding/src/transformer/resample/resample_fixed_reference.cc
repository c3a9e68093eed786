#include "transformer/resample/resample_fixed.h"

namespace imgbind::transformer::resample_detail {

template <unsigned C>
void premultiply_row_reference(const uint8_t* row, size_t pixels, int16_t* out) {
  for (size_t i = 0; i < pixels * C; i += C) {
    const int32_t a = row[i + C - 1];
    for (unsigned c = 0; c + 1 < C; ++c) {
      out[i + c] = static_cast<int16_t>((row[i + c] * a + 1) >> 1);
    }
    out[i + C - 1] = static_cast<int16_t>(a << kAlphaShift);
  }
}

template void premultiply_row_reference<2>(const uint8_t*, size_t, int16_t*);
template void premultiply_row_reference<4>(const uint8_t*, size_t, int16_t*);

template <class T>
void sum_rows_fixed_reference(const T* const* rows, const int32_t* w, uint32_t count, size_t span,
                              float* out) {
  for (size_t i = 0; i < span; ++i) {
    int32_t sum = 0;
    for (uint32_t k = 0; k < count; ++k) sum += w[k] * rows[k][i];
    out[i] = static_cast<float>(sum);
  }
}

template void sum_rows_fixed_reference(const uint8_t* const*, const int32_t*, uint32_t, size_t,
                                       float*);
template void sum_rows_fixed_reference(const int16_t* const*, const int32_t*, uint32_t, size_t,
                                       float*);

}  // namespace imgbind::transformer::resample_detail
