#pragma once

#include <cstdint>
#include <optional>

#include "common/image.h"
#include "common/options.h"
#include "common/result.h"
#include "transformer/image/working_image.h"
#include "transformer/request/transform_args.h"

namespace imgbind::transformer {

// The orientation the run applies: the explicit one, else the source's EXIF orientation
// when rotate was requested, else none. An EXIF value outside 1 to 8 is "InvalidArg".
Result<std::optional<Orientation>> orientation_to_apply(const TransformArgs& args,
                                                        std::optional<uint16_t> exif_orientation);

// A new image showing `image` upright for an EXIF orientation; pixels are moved, never
// converted, and the layout stays.
Result<DecodedImage> orient_image(const DecodedImage& image, Orientation orientation);

// The orientation phase; Horizontal leaves the working image as it is.
VoidResult<> orientation_phase(WorkingImage& work, const TransformArgs& args,
                               std::optional<uint16_t> exif_orientation);

}  // namespace imgbind::transformer
