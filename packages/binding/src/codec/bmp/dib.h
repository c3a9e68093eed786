#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "codec/channel_mask.h"
#include "codec/image_error.h"
#include "common/image.h"

// The device-independent bitmap inside BMP files and ICO entries: one reader for both.
namespace imgbind::codec::dib {

enum class Compression : uint32_t {
  Rgb = 0,
  Rle8 = 1,
  Rle4 = 2,
  Bitfields = 3,
  Jpeg = 4,
  Png = 5,
  AlphaBitfields = 6,
};

// An ICO entry's DIB has a doubled height (the pixels, then a 1-bit AND mask) and keeps
// alpha in the fourth byte of its 32-bit pixels; a BMP file's treats that byte as unused.
enum class Container { Bitmap, Icon };

struct DibInfo {
  uint32_t width = 0;
  uint32_t height = 0;  // rows of the pixel array (an icon's AND mask not counted)
  bool top_down = false;
  uint16_t bit_count = 0;
  Compression compression = Compression::Rgb;
  PixelMasks masks;    // 16 and 32 bits per pixel
  bool alpha = false;  // the pixels carry an alpha channel
  std::span<const uint8_t> palette;
  unsigned palette_entry_size = 4;  // BGR for the 12-byte core header, BGRX otherwise
  size_t pixel_offset = 0;          // start of the pixel array within the container's bytes
};

// Reads the DIB header at `dib_offset` of `bytes`. `pixel_offset` is the BMP file header's
// offset of the pixel array; without it the pixels follow the palette.
CodecResult<DibInfo> read_dib_header(std::span<const uint8_t> bytes, size_t dib_offset,
                                     std::optional<uint64_t> pixel_offset, Container container,
                                     SourceFormat format);

// Bytes per row of an uncompressed pixel array of `bit_count` bits per pixel.
uint64_t dib_stride(uint32_t width, unsigned bit_count);

// Decodes the pixel array into `image`, an Rgb8 or Rgba8 image of the header's size.
// Compressed arrays leave skipped pixels at 0. Returns whether the pixels carried alpha: an
// alpha channel that is 0 everywhere is a writer's leftover and counts as none. Without
// alpha, an Rgba8 image gets alpha 255.
CodecResult<bool> read_dib_pixels(std::span<const uint8_t> bytes, const DibInfo& info,
                                  DecodedImage& image, SourceFormat format);

}  // namespace imgbind::codec::dib
