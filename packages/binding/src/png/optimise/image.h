#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "codec/png/header.h"
#include "common/bytes.h"
#include "common/image.h"
#include "png/optimise/errors.h"
#include "png/optimise/validate.h"

namespace imgbind::png::optimise {

using codec::png::ColorKind;
using codec::png::Header;

using Rgba8 = std::array<uint8_t, 4>;

// An image in one PNG sample format: unfiltered, non-interlaced rows as the file stores
// them (sub-byte samples packed from the high bit, 16-bit samples big-endian).
struct Image {
  Header header;  // never interlaced
  uint64_t row_bytes = 0;
  SampleVec<uint8_t> rows;
  std::vector<Rgba8> palette;                  // palette images: the entries with alpha
  std::optional<std::array<uint16_t, 3>> key;  // gray or RGB: the transparent colour
  std::vector<uint8_t> suggested_palette;      // a truecolour image's PLTE, kept as is

  const uint8_t* row(uint64_t y) const { return rows.data() + y * row_bytes; }
  uint8_t* row(uint64_t y) { return rows.data() + y * row_bytes; }
  uint64_t pixel_count() const { return uint64_t(header.width) * header.height; }
};

// A blank image of the given format, its size checked; fails with the memory error.
OptResult<Image> make_image(uint32_t width, uint32_t height, ColorKind color, uint8_t depth);

// The zlib stream of the image data, inflated to exactly the size the header implies.
OptResult<SampleVec<uint8_t>> inflate_image_data(const ImageChunks& chunks);

// The pixels of the file's first frame, with its palette and colour key.
OptResult<Image> decode_image(const ImageChunks& chunks);

// The image's own PLTE and tRNS payloads as it would write them.
std::vector<uint8_t> palette_payload(const Image& image);
std::vector<uint8_t> transparency_payload(const Image& image);

// Reads and writes one sample of a sub-byte, 8-bit or 16-bit row.
inline unsigned get_sample(const uint8_t* row, uint64_t index, unsigned depth) {
  switch (depth) {
    case 8:
      return row[index];
    case 16:
      return load_u16be(row + 2 * index);
    default: {
      const uint64_t bit = index * depth;
      return (row[bit >> 3] >> (8 - depth - (bit & 7))) & ((1u << depth) - 1);
    }
  }
}

inline void put_sample(uint8_t* row, uint64_t index, unsigned depth, unsigned value) {
  switch (depth) {
    case 8:
      row[index] = uint8_t(value);
      return;
    case 16:
      store_u16be(row + 2 * index, value);
      return;
    default: {
      const uint64_t bit = index * depth;
      const unsigned shift = 8 - depth - (bit & 7);
      const unsigned mask = ((1u << depth) - 1) << shift;
      row[bit >> 3] = uint8_t((row[bit >> 3] & ~mask) | ((value << shift) & mask));
    }
  }
}

}  // namespace imgbind::png::optimise
