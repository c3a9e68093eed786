#pragma once

#include <tiffio.h>

#include "codec/image_error.h"
#include "codec/tiff/tiff_source.h"
#include "common/image.h"

namespace imgbind::codec::tiff {

// Any directory libtiff's RGBA reader understands, as straight-alpha Rgba8 with the rows
// in stored order (the Orientation tag is left for the caller to apply).
CodecResult<DecodedImage> read_rgba(TIFF* tif, uint32_t width, uint32_t height, TiffSource& source,
                                    Limits& limits);

}  // namespace imgbind::codec::tiff
