#pragma once

#include <cstdint>

#include "codec/image_error.h"
#include "common/result.h"

namespace imgbind::transformer::svg {

// The canvas gets no more memory than one decoded image may.
inline constexpr uint64_t kMaxCanvasBytes = codec::kMaxDecodeAlloc;

// The document size rounded, at least 1, then doubled until both sides reach 1000;
// `scale` (a power of two) maps document pixels onto canvas pixels.
struct CanvasSize {
  uint32_t width = 0;
  uint32_t height = 0;
  double scale = 1;
};

// Fails with "GenericFailure" when the canvas could not be allocated within
// `max_bytes` (or the side limits of a 32-bit pixel count).
Result<CanvasSize> canvas_size(float document_width, float document_height,
                               uint64_t max_bytes = kMaxCanvasBytes);

Error canvas_too_large(uint64_t width, uint64_t height);

// Pixels that a side of `side` touches: rounded up, at least 1, at most 2^32.
uint64_t whole_pixels(float side);

}  // namespace imgbind::transformer::svg
