#include "transformer/resample/resample_fixed.h"

namespace imgbind::transformer::resample_detail {

void sum_rows_fixed_reference(FixedInput input, const uint8_t* rows, size_t stride,
                              const int32_t* w, uint32_t count, size_t span, float* out) {
  const size_t channels = input == FixedInput::Straight          ? 1
                          : input == FixedInput::PremultipliedLa ? 2
                                                                 : 4;
  for (size_t i = 0; i < span; ++i) {
    const size_t alpha = i - i % channels + channels - 1;
    int32_t sum = 0;
    for (uint32_t k = 0; k < count; ++k) {
      const uint8_t* row = rows + k * stride;
      sum += w[k] * fixed_input_value(input, row[i], row[alpha], channels > 1 && i == alpha);
    }
    out[i] = static_cast<float>(sum);
  }
}

}  // namespace imgbind::transformer::resample_detail
