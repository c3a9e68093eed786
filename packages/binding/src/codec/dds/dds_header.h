#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/channel_mask.h"
#include "codec/image_error.h"
#include "common/image.h"

namespace imgbind::codec::dds {

enum class Encoding { Bc1, Bc2, Bc3, Bc7, Masked };

struct DdsHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  Encoding encoding = Encoding::Masked;
  ColorType layout = ColorType::Rgba8;
  // Masked pixels: bits per pixel (a multiple of 8) and the channel masks; luminance
  // images keep their grey mask in the red slot.
  unsigned bit_count = 0;
  PixelMasks masks;
  size_t data_offset = 0;  // first byte of the top mip level of the first surface
};

CodecResult<DdsHeader> read_dds_header(std::span<const uint8_t> bytes);

}  // namespace imgbind::codec::dds
