#pragma once

// Hand-made PNG files for the quantiser's tests.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/options.h"
#include "png/quantise/quantize_png.h"
#include "png_builder.h"

namespace imgbind::png::testing {

using imgbind::testing::png_files::Bytes;
using imgbind::testing::png_files::ihdr;
using imgbind::testing::png_files::minimal_png;
using imgbind::testing::png_files::PngBuilder;
using imgbind::testing::png_files::put_be32;
using imgbind::testing::png_files::zlib;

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
  return minimal_png(ihdr(width, height, 8, 6), zlib(unfiltered(pixels, size_t(width) * 4)));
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
