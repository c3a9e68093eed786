#pragma once

#include <cstdint>

#include "codec/image_error.h"
#include "codec/png/header.h"

namespace imgbind::codec::png {

// Unfilters the seven passes held in `inflated` in place and spreads their pixels over
// `raw`: height rows of row_bytes, zero-filled beforehand (sub-byte pixels are OR-ed in).
CodecResult<Unit> deinterlace(const Header& header, uint8_t* inflated, uint8_t* raw,
                              uint64_t row_bytes);

}  // namespace imgbind::codec::png
