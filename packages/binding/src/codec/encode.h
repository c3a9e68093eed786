#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codec/image_error.h"
#include "common/image.h"

namespace imgbind::codec {

// Dispatches to the encoder of `format`; formats without one (Farbfeld among them) fail
// with the codec's unsupported-format text.
CodecResult<Unit> encode_image_to_format(std::vector<uint8_t>& out, std::span<const uint8_t> bytes,
                                         uint32_t width, uint32_t height, ColorType color,
                                         SourceFormat format);

}  // namespace imgbind::codec
