#pragma once

#include <array>
#include <cstdint>

namespace imgbind::codec::dds {

// Sixteen RGBA pixels of one 4×4 block, row by row.
using BlockPixels = std::array<std::array<uint8_t, 4>, 16>;

// BC1 (DXT1): 8 bytes. When the first endpoint is not above the second, index 3 is
// transparent black.
void decode_bc1_block(const uint8_t* block, BlockPixels& out);
// BC2 (DXT3): 16 bytes, 4-bit explicit alpha then a four-colour BC1 block.
void decode_bc2_block(const uint8_t* block, BlockPixels& out);
// BC3 (DXT5): 16 bytes, interpolated alpha then a four-colour BC1 block.
void decode_bc3_block(const uint8_t* block, BlockPixels& out);

}  // namespace imgbind::codec::dds
