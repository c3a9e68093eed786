/*
 * Serialises a described bitmap as header, masks, palette and pixels, in that order, and notes
 * where the pixels begin; a second step puts the 14-byte BMP file header in front and moves that
 * offset by 14. Nothing is checked or padded here, so callers supply pixel rows already padded and
 * in file order.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "codec_test_support.h"

// Builds small device-independent bitmaps for the BMP and ICO tests.
namespace imgbind::codec::testing {

struct DibShape {
  uint32_t header_size = 40;
  int32_t width = 1;
  int32_t height = 1;
  uint16_t bit_count = 24;
  uint32_t compression = 0;
  // Written after a 40-byte header, or into a larger header from byte 40 on.
  std::vector<uint32_t> masks;
  std::vector<std::array<uint8_t, 3>> palette;  // RGB
  Bytes pixels;
};

struct Dib {
  Bytes bytes;
  uint32_t pixel_offset = 0;  // within `bytes`
};

inline Dib make_dib(const DibShape& shape) {
  ByteWriter w;
  w.u32(shape.header_size);
  // The 12-byte header has 16-bit sides and ends after the bit count, so compression and the later
  // fields are not written.
  if (shape.header_size == 12) {
    w.u16(static_cast<uint16_t>(shape.width)).u16(static_cast<uint16_t>(shape.height));
    w.u16(1).u16(shape.bit_count);
  } else {
    w.i32(shape.width).i32(shape.height).u16(1).u16(shape.bit_count).u32(shape.compression);
    w.u32(static_cast<uint32_t>(shape.pixels.size())).u32(2835).u32(2835);
    w.u32(static_cast<uint32_t>(shape.palette.size())).u32(0);
    if (shape.header_size > 40) {
      // A 52-byte header has room for 3 masks; a 108-byte one takes 4, then 52 zero bytes.
      const size_t slots = std::min<size_t>(4, (shape.header_size - 40) / 4);
      for (size_t i = 0; i < slots; ++i) w.u32(i < shape.masks.size() ? shape.masks[i] : 0);
      w.zeros(shape.header_size - 40 - 4 * slots);
    }
  }
  if (shape.header_size == 40) {
    for (uint32_t m : shape.masks) w.u32(m);
  }
  for (const auto& rgb : shape.palette) {
    // Entries are stored blue first, with a fourth zero byte except under the 12-byte header.
    w.u8(rgb[2]).u8(rgb[1]).u8(rgb[0]);
    if (shape.header_size != 12) w.u8(0);
  }
  Dib dib;
  dib.pixel_offset = static_cast<uint32_t>(w.bytes.size());
  w.append(shape.pixels);
  dib.bytes = std::move(w.bytes);
  return dib;
}

inline Bytes make_bmp(const DibShape& shape) {
  const Dib dib = make_dib(shape);
  ByteWriter w;
  w.text("BM").u32(static_cast<uint32_t>(14 + dib.bytes.size())).u32(0);
  w.u32(14 + dib.pixel_offset).append(dib.bytes);
  return w.bytes;
}

}  // namespace imgbind::codec::testing
