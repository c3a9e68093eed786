#pragma once

#include <cstdint>
#include <span>

#include "common/image.h"
#include "common/result.h"
#include "transformer/svg/canvas_size.h"
#include "transformer/svg/css_color.h"

namespace imgbind::transformer::svg {

// The drawing surface: while drawing, one native-endian 32-bit word per pixel holding
// premultiplied ARGB (the rasteriser's layout); `to_straight_rgba` turns it into bytes
// R, G, B, A with straight alpha, in place.
struct RgbaCanvas {
  uint32_t width = 0;
  uint32_t height = 0;
  SampleVec<uint8_t> pixels;

  size_t stride() const { return size_t{width} * 4; }
};

// Left unfilled for `fill_canvas`; fails with "GenericFailure" when the memory cannot be
// had.
Result<RgbaCanvas> allocate_canvas(const CanvasSize& size);

// The premultiplied word of a straight colour: each channel (c / 255 × a / 255) × 255,
// plus 0.5, truncated.
uint32_t premultiplied_argb(Rgba8 color);

// Every pixel; transparent black {0, 0, 0, 0} clears the canvas.
void fill_canvas(RgbaCanvas& canvas, Rgba8 color);

// Colour channels c × 255 / a, rounded and at most 255; alpha 0 stays all zero.
void to_straight_rgba(std::span<uint8_t> pixels);

}  // namespace imgbind::transformer::svg
