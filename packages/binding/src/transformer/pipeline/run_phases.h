#pragma once

#include "common/image.h"
#include "common/result.h"
#include "transformer/image/working_image.h"
#include "transformer/request/transform_args.h"
#include "transformer/source/image_source.h"

namespace imgbind::transformer {

// Decodes the source (reading its EXIF data when rotate was requested) and applies the
// recorded operations in their fixed order, whatever the order of the setter calls:
// orientation, resize, fastResize, the pixel operations, crop, overlays. Returns the
// finished working image for the encode step (still a view of the cached image when no
// phase changed it, so valid while `source` lives), or the first phase's error. The
// decode cache is only read, and `args` (with the overlay references it holds) stays as
// it is.
Result<WorkingImage> run_pipeline_phases(ImageSource& source, const TransformArgs& args);

}  // namespace imgbind::transformer
