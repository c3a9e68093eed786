#include "transformer/svg/canvas_size.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/checked_math.h"

namespace imgbind::transformer::svg {

namespace {

// Rounded half away from zero; negative gives 0, too large saturates.
uint64_t rounded_side(float v) {
  const float r = std::round(v);
  // NaN fails this comparison too, so it gives a side of 1 and the doubling loop never starts from
  // 0.
  if (!(r > 0)) return 1;
  if (r >= 4294967296.0f) return UINT32_MAX;
  return std::max<uint64_t>(static_cast<uint64_t>(r), 1);
}

}  // namespace

uint64_t whole_pixels(float side) {
  const float r = std::ceil(side);
  if (!(r >= 1)) return 1;
  if (r >= 4294967296.0f) return uint64_t{1} << 32;
  return static_cast<uint64_t>(r);
}

Error canvas_too_large(uint64_t width, uint64_t height) {
  return Error{Status::GenericFailure, "SVG canvas of " + std::to_string(width) + " x " +
                                           std::to_string(height) +
                                           " pixels exceeds the memory limit"};
}

Result<CanvasSize> canvas_size(float document_width, float document_height, uint64_t max_bytes) {
  uint64_t w = rounded_side(document_width);
  uint64_t h = rounded_side(document_height);
  double scale = 1;
  // A 300 x 150 document becomes 600 x 300, 1200 x 600, then 2400 x 1200 with scale 8. A very
  // elongated one can exceed 32 bits first and fails inside the loop.
  while (w < 1000 || h < 1000) {
    w *= 2;
    h *= 2;
    scale *= 2;
    if (w > UINT32_MAX || h > UINT32_MAX) return fail(canvas_too_large(w, h));
  }
  // Row bytes must fit a signed 32-bit stride, and 5 × a side the layer bounds.
  constexpr uint64_t kMaxWidth = uint64_t{1} << 29;
  constexpr uint64_t kMaxSide = 429496729;
  const auto bytes = checked_mul(w, h, 4);
  if (w >= kMaxWidth || w > kMaxSide || h > kMaxSide || !bytes || *bytes > max_bytes) {
    return fail(canvas_too_large(w, h));
  }
  return CanvasSize{static_cast<uint32_t>(w), static_cast<uint32_t>(h), scale};
}

}  // namespace imgbind::transformer::svg
