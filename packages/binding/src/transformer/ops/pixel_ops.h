#pragma once

#include "common/image.h"
#include "common/result.h"
#include "transformer/pipeline/transform_args.h"

namespace imgbind::transformer {

// Runs the recorded pixel operations on the working image, in their fixed order:
// grayscale, invert, adjustContrast, blur, unsharpen, filter3x3, brighten, huerotate;
// each only when its slot in `args` is set. `image` is changed in place or replaced by a
// new image (grayscale may change its layout); its width and height stay. A failure
// (an allocation that does not fit) ends the run, and the image is then discarded.
// The pipeline calls this only when at least one of those slots is set.
VoidResult<> apply_pixel_operations(const TransformArgs& args, DecodedImage& image);

}  // namespace imgbind::transformer
