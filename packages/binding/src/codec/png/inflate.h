#pragma once

#include <cstdint>
#include <span>

#include "codec/image_error.h"
#include "codec/png/reader.h"

namespace imgbind::codec::png {

// Bytes that inflate_image_data takes from the allowance for its own use.
uint64_t inflate_scratch_bytes(const PngInfo& info);

// Inflates the zlib stream of the image data into exactly `out`: a stream that ends
// early or holds more is an error. Split image data is gathered into one buffer first,
// since the inflater wants the whole stream at once.
CodecResult<Unit> inflate_image_data(const PngInfo& info, std::span<uint8_t> out, Limits& limits);

}  // namespace imgbind::codec::png
