#pragma once

#include "common/image.h"
#include "common/result.h"
#include "transformer/request/transform_args.h"

namespace imgbind::transformer {

// Runs grayscale, invert, adjustContrast, blur, unsharpen, filter3x3, brighten and
// huerotate in that order, each only when its slot is set. May replace `image`; grayscale
// changes its layout.
imgbind::Result<imgbind::Unit> apply_pixel_operations(const TransformArgs& args,
                                                      DecodedImage& image);

}  // namespace imgbind::transformer
