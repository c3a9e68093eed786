#pragma once

#include <cstdint>
#include <span>

#include "codec/image_error.h"
#include "common/image.h"

namespace imgbind::codec {

// Reads `width` pixels of `layout` starting at `row` as 8-bit RGB (grey replicated,
// deeper samples narrowed by sample_to_u8, alpha dropped) into out[0 .. 3 × width].
void read_rgb8_row(ColorType layout, const void* row, uint32_t width, uint8_t* out);

// The whole image as a new tightly packed 8-bit RGB buffer.
CodecResult<SampleVec<uint8_t>> read_rgb8_image(const DecodedImage& image);

// Bytes of the pixel rows (the first width × height pixels of the samples); fails when the
// samples are fewer.
CodecResult<std::span<const uint8_t>> pixel_bytes(const DecodedImage& image);

}  // namespace imgbind::codec
