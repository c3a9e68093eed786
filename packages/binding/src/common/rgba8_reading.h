#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "common/image.h"
#include "common/layout_dispatch.h"
#include "common/rgba8.h"

namespace imgbind {

// Writes `count` pixels of a (Sample, Channels) layout as 8-bit RGBA (kOut 4) or RGB
// (kOut 3, alpha dropped), each by read_rgba8.
template <unsigned kOut, class T, unsigned C>
void read_8bit_pixels(const T* p, size_t count, uint8_t* out) {
  static_assert(kOut == 3 || kOut == 4);
  if constexpr (kOut == 4 && std::is_same_v<T, uint8_t> && C == 4) {
    std::memcpy(out, p, count * 4);
    return;
  }
  for (size_t i = 0; i < count; ++i, p += C, out += kOut) {
    const Rgba8 px = read_rgba8<T, C>(p);
    out[0] = px.r;
    out[1] = px.g;
    out[2] = px.b;
    if constexpr (kOut == 4) out[3] = px.a;
  }
}

// Writes pixels [x_begin, x_end) of row y of a (Sample, Channels) image as RGBA8.
template <class T, unsigned C>
void read_rgba8_row(const T* image, uint32_t width, uint32_t y, uint32_t x_begin, uint32_t x_end,
                    uint8_t* out) {
  read_8bit_pixels<4, T, C>(image + (static_cast<size_t>(y) * width + x_begin) * C, x_end - x_begin,
                            out);
}

// The same for an image of any layout.
inline void read_rgba8_row(const DecodedImage& image, uint32_t y, uint32_t x_begin, uint32_t x_end,
                           uint8_t* out) {
  dispatch_layout(image.layout, [&]<class T, unsigned C>() {
    read_rgba8_row<T, C>(sample_data<T>(image), image.width, y, x_begin, x_end, out);
  });
}

}  // namespace imgbind
