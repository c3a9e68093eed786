#pragma once

#include <array>
#include <cstdint>

#include "codec/image_error.h"
#include "codec/png/header.h"

namespace imgbind::codec::png {

// One reduced image of the interlaced layout (or the whole image when not interlaced).
struct Pass {
  uint32_t x0 = 0, y0 = 0, dx = 1, dy = 1;
  uint32_t width = 0, height = 0;  // either may be zero: such a pass carries no bytes

  bool empty() const { return width == 0 || height == 0; }
};

std::array<Pass, 7> adam7_passes(uint32_t width, uint32_t height);

// Byte sizes of one frame, all computed in checked 64-bit arithmetic.
struct FrameGeometry {
  uint64_t row_bytes = 0;       // one unfiltered full-width row
  uint64_t raw_bytes = 0;       // row_bytes × height
  uint64_t inflated_bytes = 0;  // what the zlib stream holds: a filter byte before each row
};

// Fails with the memory limit error when a size does not fit in 64 bits.
CodecResult<FrameGeometry> frame_geometry(const Header& header);

}  // namespace imgbind::codec::png
