#pragma once

#include <cstdint>

#include "png/optimise/options.h"

namespace imgbind::png::optimise {

// Whether an ancillary chunk survives the stripping mode. The chunks that carry the image
// (IHDR, PLTE, tRNS, IDAT, IEND) are written whatever the mode.
bool keeps_chunk(const ChunkStripping& stripping, uint32_t type);

}  // namespace imgbind::png::optimise
