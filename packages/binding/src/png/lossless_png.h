#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/options.h"
#include "common/result.h"
#include "png/optimise/options.h"

namespace imgbind::png {

// The optimiser's settings for a call's options: the row filters given (or None, Sub,
// Up, Average, Paeth), every reduction and IDAT recoding unless turned off, and safe
// stripping unless `strip` says none or all.
optimise::PngOptimiserOptions optimiser_options_for(const PNGLosslessOptions& options);

// The optimised file, or a copy of the input when nothing smaller comes out (unless
// forced). Failures are "Optimize failed " and the optimiser's text, status InvalidArg.
Result<std::vector<uint8_t>> lossless_compress_png(std::span<const uint8_t> input,
                                                   const PNGLosslessOptions& options);

}  // namespace imgbind::png
