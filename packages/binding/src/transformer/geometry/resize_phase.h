#pragma once

#include "common/options.h"
#include "common/result.h"
#include "transformer/image/working_image.h"
#include "transformer/request/transform_args.h"

namespace imgbind::transformer {

// The resize phase: the working image resampled in its own layout by the fit of the
// request (the Cover cut included). Requires a width in the request.
VoidResult<> resize_phase(WorkingImage& work, const ResizeRequest<ResizeFilterType>& request);

// The fast resize phase: the working image read as 8-bit RGBA and resampled into a new
// Rgba8 image. Requires a width in the request.
VoidResult<> fast_resize_phase(WorkingImage& work, const ResizeRequest<FastResizeFilter>& request);

}  // namespace imgbind::transformer
