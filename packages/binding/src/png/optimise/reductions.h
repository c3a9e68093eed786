#pragma once

#include <bitset>
#include <optional>

#include "common/bytes.h"
#include "png/optimise/errors.h"
#include "png/optimise/image.h"

namespace imgbind::png::optimise {

// Each reduction returns the smaller image, or nothing when it does not apply; none of
// them changes a pixel. Failures are allocation failures.
using Reduced = OptResult<std::optional<Image>>;

// Bit depth.
Reduced reduce_to_8_bits(const Image& image);      // every 16-bit sample is k × 257
Reduced reduce_gray_depth(const Image& image);     // every gray sample is bit-replicated
Reduced reduce_palette_depth(const Image& image);  // the highest index fits fewer bits

// Colour type.
Reduced drop_opaque_alpha(const Image& image);  // alpha is everywhere opaque
Reduced alpha_to_key(const Image& image);       // one colour is fully transparent, never opaque
Reduced to_palette(const Image& image);         // at most 256 colours, 8-bit

// Grayscale.
Reduced rgb_to_gray(const Image& image);      // R = G = B everywhere
Reduced palette_to_gray(const Image& image);  // every used entry is gray

// Palette: unused and repeated entries dropped, transparent entries first.
Reduced reduce_palette(const Image& image);

// Which sample values occur in an image of one sample per pixel (gray or indexed, at
// most 8 bits).
std::bitset<256> values_present(const Image& image);

// The entry a palette index decodes to: past the palette's end, opaque black.
inline Rgba8 palette_entry(const Image& image, unsigned index) {
  return index < image.palette.size() ? image.palette[index] : Rgba8{0, 0, 0, 255};
}

// Samples of the 8-bit and 16-bit formats, read big-endian.
inline unsigned load_sample(const uint8_t* p, unsigned bytes) {
  return bytes == 1 ? p[0] : load_u16be(p);
}
inline void store_sample(uint8_t* p, unsigned bytes, unsigned v) {
  if (bytes == 1) {
    p[0] = uint8_t(v);
  } else {
    store_u16be(p, v);
  }
}

}  // namespace imgbind::png::optimise
