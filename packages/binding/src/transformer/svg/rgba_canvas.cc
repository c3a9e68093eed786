/*
 * Allocates the canvas, fills it with one colour and converts the drawn result to output bytes.
 * Between filling and conversion each pixel is a premultiplied word, so the conversion runs once,
 * last: a second run would read R, G, B, A bytes as words.
 */
#include "transformer/svg/rgba_canvas.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace imgbind::transformer::svg {

namespace {

// For c = 200 and a = 128 this is 100.39 + 0.5, truncated to 100.
uint32_t premultiply(uint8_t c, uint8_t a) {
  const float v = (c / 255.0f) * (a / 255.0f) * 255.0f + 0.5f;
  return std::min<uint32_t>(static_cast<uint32_t>(v), 255);
}

// Needs a > 0. Going back from 100 at alpha 128 gives (25500 + 64) / 128 = 199, so a round trip
// may lose a step.
uint8_t unpremultiply(uint32_t c, uint32_t a) {
  return static_cast<uint8_t>(std::min<uint32_t>((c * 255 + a / 2) / a, 255));
}

}  // namespace

Result<RgbaCanvas> allocate_canvas(const CanvasSize& size) {
  RgbaCanvas canvas;
  canvas.width = size.width;
  canvas.height = size.height;
  try {
    // The size_t operand comes first, so the product is not computed in 32 bits.
    canvas.pixels.resize(size_t{size.width} * size.height * 4);
  } catch (const std::bad_alloc&) {
    return fail(canvas_too_large(size.width, size.height));
  }
  return canvas;
}

uint32_t premultiplied_argb(Rgba8 color) {
  return uint32_t{color.a} << 24 | premultiply(color.r, color.a) << 16 |
         premultiply(color.g, color.a) << 8 | premultiply(color.b, color.a);
}

void fill_canvas(RgbaCanvas& canvas, Rgba8 color) {
  const uint32_t word = premultiplied_argb(color);
  uint8_t* p = canvas.pixels.data();
  const size_t n = canvas.pixels.size() / 4;
  // Every colour with alpha 0 premultiplies to this word, whatever its channels.
  if (word == 0) {
    std::memset(p, 0, n * 4);
    return;
  }
  for (size_t i = 0; i < n; ++i) std::memcpy(p + i * 4, &word, 4);
}

void to_straight_rgba(std::span<uint8_t> pixels) {
  for (size_t i = 0; i + 4 <= pixels.size(); i += 4) {
    uint32_t word;
    std::memcpy(&word, pixels.data() + i, 4);
    const uint32_t a = word >> 24;
    uint32_t r = (word >> 16) & 0xFF;
    uint32_t g = (word >> 8) & 0xFF;
    uint32_t b = word & 0xFF;
    // Handled apart because unpremultiply divides by alpha.
    if (a == 0) {
      r = g = b = 0;
    } else if (a != 255) {
      r = unpremultiply(r, a);
      g = unpremultiply(g, a);
      b = unpremultiply(b, a);
    }
    const uint8_t out[4] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                            static_cast<uint8_t>(b), static_cast<uint8_t>(a)};
    std::memcpy(pixels.data() + i, out, 4);
  }
}

}  // namespace imgbind::transformer::svg
