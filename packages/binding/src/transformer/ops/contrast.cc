/*
 * Scales each sample's distance from mid-range by a squared factor, alpha included, then trims the
 * buffer.
 */
#include "transformer/ops/layout.h"
#include "transformer/ops/operations.h"
#include "transformer/ops/sample_math.h"

namespace imgbind::transformer {

namespace {

template <class T>
T integer_contrast(T v, float p) {
  // The sample is scaled to 0..1 for the sums and back, then truncated.
  constexpr float kMax = static_cast<float>(std::numeric_limits<T>::max());
  float x = static_cast<float>(v) / kMax;
  x = x - 0.5f;
  x = p * x;
  x = x + 0.5f;
  x = x * kMax;
  return clamp_truncate<T>(x);
}

}  // namespace

Result<Unit> adjust_contrast(DecodedImage& image, float contrast) {
  // A contrast of 0 gives p = 1, 100 gives p = 4, and -100 gives p = 0, which turns every 8-bit
  // sample into 127.
  float s = contrast + 100.0f;
  s = s / 100.0f;
  const float p = s * s;
  IMGBIND_RETURN_IF_ERROR(visit_layout(image, [p](auto layout, auto samples) -> Result<Unit> {
    using L = decltype(layout);
    for (auto& v : samples) {
      if constexpr (L::kFloat) {
        v = clamp_unit(((v - 0.5f) * p) + 0.5f);
      } else {
        v = integer_contrast(v, p);
      }
    }
    return Unit{};
  }));
  drop_surplus_samples(image);
  return Unit{};
}

}  // namespace imgbind::transformer
