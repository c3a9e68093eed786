/*
 * Rotates hue by multiplying the first three channels of each pixel by one 3 × 3 matrix, built
 * once per call from the angle.
 */
#include <array>
#include <cmath>

#include "transformer/ops/layout.h"
#include "transformer/ops/operations.h"
#include "transformer/ops/sample_math.h"

namespace imgbind::transformer {

namespace {

using Matrix = std::array<double, 9>;

// At 0 degrees this is the identity: 0.213 + 0.787 = 1 and 0.715 - 0.715 = 0. Each row sums to 1
// at any angle, so a pixel with three equal channels keeps its value apart from rounding and
// truncation.
Matrix hue_matrix(int32_t degrees) {
  const double theta = static_cast<double>(degrees) * 0.017453292519943295;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  return {
      0.213 + c * 0.787 - s * 0.213, 0.715 - c * 0.715 - s * 0.715, 0.072 - c * 0.072 + s * 0.928,
      0.213 - c * 0.213 + s * 0.143, 0.715 + c * 0.285 + s * 0.140, 0.072 - c * 0.072 - s * 0.283,
      0.213 - c * 0.213 - s * 0.787, 0.715 - c * 0.715 + s * 0.715, 0.072 + c * 0.928 + s * 0.072};
}

// Integer samples are truncated, not rounded, after the sums in double.
template <class L>
typename L::Sample store(double v) {
  if constexpr (L::kFloat) {
    return static_cast<float>(clamp_unit(v));
  } else {
    return clamp_truncate<typename L::Sample>(v);
  }
}

// Missing channels enter the matrix as the layout's maximum.
template <class L>
void rotate_pixel(typename L::Sample* px, const Matrix& m) {
  constexpr unsigned N = L::kChannels;
  constexpr double kMax = static_cast<double>(L::kMax);
  // All inputs are read before the first write, since px[0] is overwritten while the later rows
  // still need it. The inner conditionals keep the index within the pixel for narrower layouts.
  const double q0 = static_cast<double>(px[0]);
  const double q1 = N > 1 ? static_cast<double>(px[N > 1 ? 1 : 0]) : kMax;
  const double q2 = N > 2 ? static_cast<double>(px[N > 2 ? 2 : 0]) : kMax;
  px[0] = store<L>((m[0] * q0 + m[1] * q1) + m[2] * q2);
  if constexpr (N > 1) px[1] = store<L>((m[3] * q0 + m[4] * q1) + m[5] * q2);
  if constexpr (N > 2) px[2] = store<L>((m[6] * q0 + m[7] * q1) + m[8] * q2);
  // The fourth sample skips the matrix; an integer comes back unchanged and a float is clamped.
  if constexpr (N > 3) px[3] = store<L>(static_cast<double>(px[3]));
}

}  // namespace

Result<Unit> huerotate(DecodedImage& image, int32_t degrees) {
  const Matrix m = hue_matrix(degrees);
  IMGBIND_RETURN_IF_ERROR(visit_layout(image, [&m](auto layout, auto samples) -> Result<Unit> {
    using L = decltype(layout);
    for (size_t i = 0; i < samples.size(); i += L::kChannels) rotate_pixel<L>(&samples[i], m);
    return Unit{};
  }));
  drop_surplus_samples(image);
  return Unit{};
}

}  // namespace imgbind::transformer
