#pragma once

// Hand-made PNG files for the quantiser's tests.

#include <libdeflate.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/options.h"
#include "png/quantise/quantize_png.h"

namespace imgbind::png::testing {

using Bytes = std::vector<uint8_t>;

inline void put_be32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

struct PngBuilder {
  Bytes bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

  PngBuilder& chunk(const char* type, const Bytes& data, bool damage_crc = false) {
    put_be32(bytes, uint32_t(data.size()));
    const size_t start = bytes.size();
    bytes.insert(bytes.end(), type, type + 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    const uint32_t crc = libdeflate_crc32(0, bytes.data() + start, data.size() + 4);
    put_be32(bytes, damage_crc ? ~crc : crc);
    return *this;
  }
};

inline Bytes ihdr(uint32_t width, uint32_t height, uint8_t depth, uint8_t color,
                  uint8_t interlace = 0) {
  Bytes out;
  put_be32(out, width);
  put_be32(out, height);
  out.insert(out.end(), {depth, color, 0, 0, interlace});
  return out;
}

inline Bytes zlib(const Bytes& raw) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  Bytes out(libdeflate_zlib_compress_bound(c, raw.size()));
  out.resize(libdeflate_zlib_compress(c, raw.data(), raw.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

// Unfiltered rows: a zero filter byte before each `row_bytes` of `pixels`.
inline Bytes unfiltered(const Bytes& pixels, size_t row_bytes) {
  Bytes raw;
  for (size_t at = 0; at < pixels.size(); at += row_bytes) {
    raw.push_back(0);
    raw.insert(raw.end(), pixels.begin() + at, pixels.begin() + at + row_bytes);
  }
  return raw;
}

// An 8-bit RGBA file of the given pixels.
inline Bytes rgba_png(uint32_t width, uint32_t height, const Bytes& pixels) {
  return PngBuilder()
      .chunk("IHDR", ihdr(width, height, 8, 6))
      .chunk("IDAT", zlib(unfiltered(pixels, size_t(width) * 4)))
      .chunk("IEND", {})
      .bytes;
}

// Pixels with many distinct colours and a soft alpha ramp, like a photo with a fade.
inline Bytes gradient_pixels(uint32_t width, uint32_t height) {
  Bytes px;
  px.reserve(size_t(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      px.push_back(uint8_t(x * 255 / (width - 1)));
      px.push_back(uint8_t(y * 255 / (height - 1)));
      px.push_back(uint8_t(x * y * 255 / ((width - 1) * (height - 1))));
      px.push_back(uint8_t(128 + (x + y) * 127 / (width + height - 2)));
    }
  }
  return px;
}

inline PngQuantOptions quant_options(std::optional<uint32_t> min, std::optional<uint32_t> max,
                                     std::optional<uint32_t> speed = std::nullopt) {
  PngQuantOptions o;
  o.min_quality = min;
  o.max_quality = max;
  o.speed = speed;
  return o;
}

}  // namespace imgbind::png::testing
