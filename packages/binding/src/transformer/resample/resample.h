#pragma once

#include <cstdint>

#include "common/image.h"
#include "common/options.h"
#include "common/result.h"
#include "transformer/request/transform_args.h"

namespace imgbind::transformer {

// Resamples `image` to scaled_width × scaled_height with `filter` and returns only the
// `window` of that result (which must lie inside it), in the image's layout. Integer
// samples are rounded and clamped; float samples are not clamped. Mapping an axis onto
// its own size copies it exactly; a source with a zero side gives a zero-filled window.
Result<DecodedImage> resample_image(const DecodedImage& image, uint32_t scaled_width,
                                    uint32_t scaled_height, const CropArgs& window,
                                    ResizeFilterType filter);

}  // namespace imgbind::transformer
