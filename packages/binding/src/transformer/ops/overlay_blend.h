#pragma once

#include <cstdint>
#include <optional>

#include "common/image.h"
#include "common/result.h"
#include "common/rgba8.h"

namespace imgbind::transformer {

// Source-over blend of straight-alpha `top` over `base`, in single precision.
Rgba8 blend_over(Rgba8 top, Rgba8 base);

// The part of a w × h overlay at (x, y) that lies over a W × H base: base region
// (left, top, columns × rows) and the overlay pixel (src_x, src_y) drawn at its corner.
struct Overlap {
  uint32_t left = 0;
  uint32_t top = 0;
  uint32_t columns = 0;
  uint32_t rows = 0;
  uint32_t src_x = 0;
  uint32_t src_y = 0;

  friend bool operator==(const Overlap&, const Overlap&) = default;
};

// Nothing when the overlay is skipped or nothing of it lies over the base. Any signed
// 64-bit position is handled without overflow.
std::optional<Overlap> find_overlap(uint32_t base_width, uint32_t base_height,
                                    uint32_t overlay_width, uint32_t overlay_height, int64_t x,
                                    int64_t y);

// Blends `overlay` over `base` at (x, y), both read as 8-bit RGBA; the blended pixels are
// written back in the base's layout, which does not change.
Result<Unit> draw_overlay(DecodedImage& base, const DecodedImage& overlay, int64_t x, int64_t y);

}  // namespace imgbind::transformer
