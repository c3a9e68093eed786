#pragma once

#include "common/image.h"
#include "common/result.h"
#include "transformer/image/working_image.h"
#include "transformer/request/transform_args.h"

namespace imgbind::transformer {

// A new image of the same layout holding the part of `box` that lies inside `image`;
// a box at or beyond the right or bottom edge gives an image with a zero side.
Result<DecodedImage> crop_image(const DecodedImage& image, const CropArgs& box);

// The crop phase: the working image becomes its cropped copy.
VoidResult<> crop_phase(WorkingImage& work, const CropArgs& box);

}  // namespace imgbind::transformer
