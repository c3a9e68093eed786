#pragma once

#include "common/image.h"
#include "common/result.h"
#include "transformer/request/transform_args.h"

namespace imgbind::transformer {

// Decodes each overlay afresh and draws it over `image` in list order; the image keeps
// its size and layout. The first overlay that cannot be decoded ends the phase with its
// decode error.
imgbind::Result<imgbind::Unit> apply_overlays(const TransformArgs& args, DecodedImage& image);

}  // namespace imgbind::transformer
