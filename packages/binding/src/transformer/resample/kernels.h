#pragma once

#include "common/options.h"

namespace imgbind::transformer {

// A resampling kernel: its weight function over the distance in source pixels (at
// scale 1) and the distance beyond which it is zero.
struct Kernel {
  double (*weight)(double x);
  double support;
};

// Nearest has no weight function: the resampler picks one source pixel for it.
Kernel resize_kernel(ResizeFilterType filter);
Kernel fast_resize_kernel(FastResizeFilter filter);

}  // namespace imgbind::transformer
