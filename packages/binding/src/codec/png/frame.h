#pragma once

#include <cstdint>

#include "codec/image_error.h"
#include "codec/png/geometry.h"
#include "codec/png/reader.h"
#include "common/image.h"

namespace imgbind::codec::png {

// Bytes that decode_raw_frame takes from the allowance, its result included.
CodecResult<uint64_t> raw_frame_budget(const PngInfo& info, const FrameGeometry& geometry);

// A non-interlaced frame decoded in one buffer: inflated there, unfiltered row by row in
// place and packed to row_bytes apart. The buffer holds T so that 16-bit samples can
// stay where they are; it keeps the spare capacity of the filter bytes.
template <class T>
CodecResult<SampleVec<T>> decode_packed_rows(const PngInfo& info, const FrameGeometry& geometry,
                                             Limits& limits);

}  // namespace imgbind::codec::png
