/*
 * Maps each filter option to a weight function and the radius within which it is sampled. The two
 * lookup functions serve the two resamplers and share the triangle, Catmull-Rom and Lanczos
 * curves, so a change to one of those affects both.
 */
#include "transformer/resample/kernels.h"

#include <cmath>
#include <numbers>

namespace imgbind::transformer {

namespace {

double sinc(double x) {
  // The limit at zero, where the division below would give NaN.
  if (x == 0.0) return 1.0;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

// The two-parameter cubic family (Mitchell and Netravali).
double cubic(double x, double b, double c) {
  x = std::fabs(x);
  if (x < 1.0) {
    return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) / 6.0;
  }
  if (x < 2.0) {
    return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x +
            (8 * b + 24 * c)) /
           6.0;
  }
  return 0.0;
}

// Passes through 1 at distance 0 and 0 at distance 1, and dips below zero beyond that: -0.0625 at
// 1.5.
double catmull_rom(double x) { return cubic(x, 0.0, 0.5); }
// Gives 8/9 at distance 0 and 1/18 at distance 1, so it softens slightly even without scaling.
double mitchell(double x) { return cubic(x, 1.0 / 3.0, 1.0 / 3.0); }

// Half-open, so of two pixels at distances -0.5 and 0.5 only the first counts.
double box(double x) { return (x >= -0.5 && x < 0.5) ? 1.0 : 0.0; }
double triangle(double x) {
  x = std::fabs(x);
  return x < 1.0 ? 1.0 - x : 0.0;
}
double hamming(double x) {
  x = std::fabs(x);
  if (x >= 1.0) return 0.0;
  return sinc(x) * (0.54 + 0.46 * std::cos(std::numbers::pi * x));
}
double lanczos3(double x) {
  x = std::fabs(x);
  return x < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
}
double gaussian(double x) {
  // sigma 1/2
  return std::exp(-2.0 * x * x) * std::sqrt(2.0 / std::numbers::pi);
}

}  // namespace

Kernel resize_kernel(ResizeFilterType filter) {
  switch (filter) {
    case ResizeFilterType::Nearest:
      return {nullptr, 0.5};
    case ResizeFilterType::Triangle:
      return {triangle, 1.0};
    case ResizeFilterType::CatmullRom:
      return {catmull_rom, 2.0};
    case ResizeFilterType::Gaussian:
      // This curve never reaches zero; at the cutoff of 3 it is down to about 1e-8.
      return {gaussian, 3.0};
    case ResizeFilterType::Lanczos3:
      break;
  }
  return {lanczos3, 3.0};
}

Kernel fast_resize_kernel(FastResizeFilter filter) {
  switch (filter) {
    case FastResizeFilter::Box:
      return {box, 0.5};
    case FastResizeFilter::Bilinear:
      return {triangle, 1.0};
    case FastResizeFilter::Hamming:
      return {hamming, 1.0};
    case FastResizeFilter::CatmullRom:
      return {catmull_rom, 2.0};
    case FastResizeFilter::Mitchell:
      return {mitchell, 2.0};
    case FastResizeFilter::Lanczos3:
      break;
  }
  // Lanczos3 leaves the switch to return here, as would a value outside the enumerators.
  return {lanczos3, 3.0};
}

}  // namespace imgbind::transformer
