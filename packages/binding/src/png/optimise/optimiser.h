#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "png/optimise/errors.h"
#include "png/optimise/options.h"

namespace imgbind::png::optimise {

// Makes a PNG file smaller without changing its pixels: reductions of bit depth, colour
// type and palette where nothing is lost, the row filters tried per candidate, the image
// data recompressed, ancillary chunks stripped as asked. Every result is decoded and
// compared with the input; when it differs, or (unless forced) is not smaller, the
// result is a copy of the input.
OptResult<std::vector<uint8_t>> optimise_png_in_memory(std::span<const uint8_t> input,
                                                       const PngOptimiserOptions& options);

// The same, telling apart a copy made because the result showed other pixels: that is a
// fault of the optimiser, never of the input.
struct OptimiseReport {
  std::vector<uint8_t> bytes;
  bool pixels_differed = false;
};
OptResult<OptimiseReport> optimise_png(std::span<const uint8_t> input,
                                       const PngOptimiserOptions& options);

}  // namespace imgbind::png::optimise
