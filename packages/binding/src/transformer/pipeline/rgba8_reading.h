#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "common/image.h"
#include "common/rgba8.h"
#include "transformer/pipeline/layout_dispatch.h"

namespace imgbind::transformer {

// Writes pixels [x_begin, x_end) of row y of a (Sample, Channels) image as RGBA8:
// grey replicated, alpha 255 where the layout has none.
template <class T, unsigned C>
void read_rgba8_row(const T* image, uint32_t width, uint32_t y, uint32_t x_begin, uint32_t x_end,
                    uint8_t* out) {
  const T* p = image + (static_cast<size_t>(y) * width + x_begin) * C;
  if constexpr (std::is_same_v<T, uint8_t> && C == 4) {
    std::memcpy(out, p, static_cast<size_t>(x_end - x_begin) * 4);
    return;
  }
  for (uint32_t x = x_begin; x < x_end; ++x, p += C, out += 4) {
    if constexpr (C <= 2) {
      const uint8_t l = sample_to_u8(p[0]);
      out[0] = out[1] = out[2] = l;
    } else {
      out[0] = sample_to_u8(p[0]);
      out[1] = sample_to_u8(p[1]);
      out[2] = sample_to_u8(p[2]);
    }
    if constexpr (C == 2) out[3] = sample_to_u8(p[1]);
    if constexpr (C == 4) out[3] = sample_to_u8(p[3]);
    if constexpr (C == 1 || C == 3) out[3] = 255;
  }
}

// The same for an image of any layout.
inline void read_rgba8_row(const DecodedImage& image, uint32_t y, uint32_t x_begin, uint32_t x_end,
                           uint8_t* out) {
  dispatch_layout(image.layout, [&]<class T, unsigned C>() {
    read_rgba8_row<T, C>(samples_of<T>(image), image.width, y, x_begin, x_end, out);
  });
}

}  // namespace imgbind::transformer
