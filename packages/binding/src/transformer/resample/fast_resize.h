#pragma once

#include <cstdint>
#include <span>

#include "common/options.h"
#include "common/result.h"

namespace imgbind::transformer {

// The part of the source that is resampled, in source pixels; it may be fractional.
struct SourceRegion {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
};

// An 8-bit RGBA source with straight alpha, read a row at a time so that a source of
// another layout never has to be converted as a whole.
struct RgbaRows {
  uint32_t width = 0;
  uint32_t height = 0;
  const void* context = nullptr;
  // Writes pixels [x_begin, x_end) of row y, 4 bytes each, to `out`. Called from several
  // threads at once.
  void (*read)(const RgbaRows& rows, uint32_t y, uint32_t x_begin, uint32_t x_end,
               uint8_t* out) = nullptr;
};

// Rows over a packed RGBA buffer of width × height pixels.
RgbaRows rgba_rows(const uint8_t* pixels, uint32_t width, uint32_t height);

// Resamples `region` of `source` into `dst` (dst_width × dst_height RGBA pixels, packed)
// with `filter`, through premultiplied alpha; opaque pixels stay exactly opaque. Errors
// carry the resampler's text and "GenericFailure".
VoidResult<> fast_resize_rgba(const RgbaRows& source, const SourceRegion& region,
                              FastResizeFilter filter, std::span<uint8_t> dst, uint32_t dst_width,
                              uint32_t dst_height);

// The same computation in plain scalar code, the reference the fast one must match
// byte for byte.
VoidResult<> fast_resize_rgba_reference(const RgbaRows& source, const SourceRegion& region,
                                        FastResizeFilter filter, std::span<uint8_t> dst,
                                        uint32_t dst_width, uint32_t dst_height);

}  // namespace imgbind::transformer
