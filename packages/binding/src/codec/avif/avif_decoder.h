#pragma once

#include <cstdint>
#include <span>

#include "common/image.h"
#include "common/result.h"

namespace imgbind::codec {

// Decodes an AVIF file to 8-bit RGBA with libavif's own conversion.
Result<DecodedImage> decode_avif(std::span<const uint8_t> bytes);

}  // namespace imgbind::codec
