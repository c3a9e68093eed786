#pragma once

#include <cstdint>
#include <span>

#include "codec/image_error.h"
#include "common/image.h"

namespace imgbind::codec {

// Decodes one image of a known container format from memory. The bytes are read in
// place. The decoded size is checked against `limits` before any pixel buffer exists.
CodecResult<DecodedImage> decode_image_from_memory(std::span<const uint8_t> bytes,
                                                   SourceFormat format, Limits limits);

}  // namespace imgbind::codec
