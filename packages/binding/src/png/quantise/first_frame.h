#pragma once

#include <cstdint>
#include <span>

#include "codec/png/reader.h"
#include "common/result.h"
#include "png/quantise/read_error.h"

namespace imgbind::png::quantise {

// Decodes the first frame of a PNG file with no sample transformation (the image data
// that IDAT holds; later frames of an animation are not read). Failures carry the
// decoder's texts and say at which stage they arose.
Result<codec::png::RawFrame, FrameReadError> read_first_frame(std::span<const uint8_t> file);

}  // namespace imgbind::png::quantise
