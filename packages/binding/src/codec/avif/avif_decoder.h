#pragma once

#include <cstdint>
#include <span>

#include "common/image.h"
#include "common/result.h"

namespace imgbind::codec {

// Decodes an AVIF file to 8-bit RGBA with libavif's own conversion. AVIF is read beside
// decode_image_from_memory, not through it, so its failures are already the caller's
// final errors, "Decode avif image failed " and the cause.
Result<DecodedImage> decode_avif(std::span<const uint8_t> bytes);

}  // namespace imgbind::codec
