#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/result.h"
#include "png/quantise/read_error.h"

namespace imgbind::png::quantise {

// The largest chunk ahead of the image data that the decoder will take.
inline constexpr uint64_t kChunkLimit = 67108864;  // 64 MiB

// Walks the chunks ahead of the image data with the decoder's checks and texts: the
// signature, chunk framing and size limit, CRCs, the header, chunk order and the payloads
// of the ancillary chunks it knows. Stops at the first IDAT chunk, whose offset in the
// file it returns; the image data itself is left to the frame reader.
Result<size_t, FrameReadError> walk_to_image_data(std::span<const uint8_t> file);

}  // namespace imgbind::png::quantise
