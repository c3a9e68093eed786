#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/image_error.h"

namespace imgbind::codec::hdr {

struct HdrHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  size_t data_offset = 0;  // first byte of the top scanline
};

// The signature line, the variable lines up to the blank line, and a "-Y h +X w"
// resolution line (rows top to bottom, pixels left to right).
CodecResult<HdrHeader> read_hdr_header(std::span<const uint8_t> bytes);

}  // namespace imgbind::codec::hdr
