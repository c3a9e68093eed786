#pragma once

#include <cstdint>

#include "codec/dds/block_decode.h"

namespace imgbind::codec::dds {

// BC7: 16 bytes in one of eight modes. The reserved mode (no mode bit in the first
// byte) decodes to transparent black.
void decode_bc7_block(const uint8_t* block, BlockPixels& out);

}  // namespace imgbind::codec::dds
