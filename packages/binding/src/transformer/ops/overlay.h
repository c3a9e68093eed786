#pragma once

#include "common/image.h"
#include "common/result.h"
#include "transformer/pipeline/transform_args.h"

namespace imgbind::transformer {

// Draws every item of `args.overlays` on the working image, in list order, each decoded
// afresh into a cache of its own; the image keeps its size and layout. The first overlay
// that fails to decode ends the run with its error (the image is then discarded). The
// list and its references stay in `args`. The pipeline calls this only when the list is
// not empty.
VoidResult<> apply_overlays(const TransformArgs& args, DecodedImage& image);

}  // namespace imgbind::transformer
