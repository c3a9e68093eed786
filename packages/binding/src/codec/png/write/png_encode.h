#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codec/image_error.h"
#include "common/image.h"
#include "common/options.h"

namespace imgbind::codec {

// Appends `bytes` (exactly width × height pixels of `color`, 16-bit samples in native
// order) to `out` as one PNG image of the matching grey, grey-alpha, RGB or RGBA type at
// 8 or 16 bits. Float layouts cannot be represented and are refused.
CodecResult<Unit> encode_png_image(std::vector<uint8_t>& out, CompressionType compression,
                                   FilterType filter, std::span<const uint8_t> bytes,
                                   uint32_t width, uint32_t height, ColorType color);

// The refusal of layouts PNG has no colour type for.
CodecResult<Unit> check_png_color(ColorType color);

}  // namespace imgbind::codec
