/*
 * Adds a signed amount to the colour samples of an image in place, leaving alpha as it is, then
 * trims the buffer to its pixels.
 */
#include "transformer/ops/layout.h"
#include "transformer/ops/operations.h"
#include "transformer/ops/sample_math.h"

namespace imgbind::transformer {

namespace {

// Sums are formed in 64 bits so that no value of `value` can wrap them.
template <class L>
typename L::Sample brightened(typename L::Sample c, int64_t value) {
  if constexpr (L::kFloat) {
    // Float results are only 0 or 1: 0.7 truncates to 0, so a value of 1 gives 1 and a value of 0
    // gives 0.
    return int64_t{truncate_to_i32(c)} + value > 0 ? 1.0f : 0.0f;
  } else {
    const int64_t sum = int64_t{c} + value;
    // For 8 bits, 250 + 10 stops at 255.
    if (sum < 0) return 0;
    if (sum > int64_t{L::kMax}) return L::kMax;
    return static_cast<typename L::Sample>(sum);
  }
}

}  // namespace

Result<Unit> brighten(DecodedImage& image, int32_t value) {
  IMGBIND_RETURN_IF_ERROR(visit_layout(image, [value](auto layout, auto samples) -> Result<Unit> {
    using L = decltype(layout);
    for (size_t i = 0; i < samples.size(); i += L::kChannels) {
      for (unsigned c = 0; c < L::kColorChannels; ++c) {
        samples[i + c] = brightened<L>(samples[i + c], value);
      }
    }
    return Unit{};
  }));
  drop_surplus_samples(image);
  return Unit{};
}

}  // namespace imgbind::transformer
