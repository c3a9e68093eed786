/*
 * Sharpens an image by moving samples away from their blurred counterparts where the two differ by
 * more than a threshold. The result is built in the blurred copy and moved into the caller's image
 * last, so a failure leaves that image unchanged. Alpha goes through the same formula as colour.
 */
#include <cstdlib>

#include "transformer/ops/layout.h"
#include "transformer/ops/operations.h"
#include "transformer/ops/sample_math.h"

namespace imgbind::transformer {

namespace {

template <class L>
typename L::Sample sharpened(typename L::Sample c, typename L::Sample d, int32_t threshold) {
  if constexpr (L::kFloat) {
    // 64-bit so that truncated values far outside the sample range cannot overflow.
    const int64_t ic = truncate_to_i32(c);
    const int64_t diff = ic - truncate_to_i32(d);
    if (std::llabs(diff) <= threshold) return c;
    // Past the threshold, a float result is either 0 or 1, with nothing in between.
    return ic + diff > 0 ? 1.0f : 0.0f;
  } else {
    const int32_t diff = int32_t{c} - int32_t{d};
    if (std::abs(diff) <= threshold) return c;
    // With threshold 5, c = 200 and d = 180 give 220; c = 250 and d = 230 give 270, which is cut
    // to 255 for 8-bit samples.
    const int32_t v = int32_t{c} + diff;
    if (v < 0) return 0;
    if (v > int32_t{L::kMax}) return L::kMax;
    return static_cast<typename L::Sample>(v);
  }
}

}  // namespace

Result<Unit> unsharpen(DecodedImage& image, float sigma, int32_t threshold) {
  IMGBIND_ASSIGN_OR_RETURN(DecodedImage blurred, blur_image(image, sigma));
  // The result is written over the blurred samples, each read once just before.
  auto done = visit_layout(image, [&](auto layout, auto samples) -> Result<Unit> {
    using L = decltype(layout);
    using T = typename L::Sample;
    // blur_image keeps layout and size, so the same T and index range fit both buffers.
    T* out = std::get<SampleVec<T>>(blurred.samples).data();
    for (size_t i = 0; i < samples.size(); ++i) {
      out[i] = sharpened<L>(samples[i], out[i], threshold);
    }
    return Unit{};
  });
  if (!done.ok()) return done.take_failure();
  image = std::move(blurred);
  return Unit{};
}

}  // namespace imgbind::transformer
