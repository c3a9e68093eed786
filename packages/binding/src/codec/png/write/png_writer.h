#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/image_error.h"
#include "codec/png/chunks.h"
#include "codec/png/header.h"
#include "codec/png/write/row_filter.h"

namespace imgbind::codec::png {

// The unfiltered rows: `height` rows of packed samples, `stride` bytes apart. 16-bit
// samples may be given in native byte order; the writer stores them big-endian.
struct PngRows {
  const uint8_t* data = nullptr;
  size_t stride = 0;
  bool native_16bit = false;
};

// PLTE entries (3 bytes each, 1 to 256) and optional tRNS alphas (at most one per entry).
struct PngPalette {
  std::span<const uint8_t> rgb;
  std::span<const uint8_t> alpha;
};

struct PngWriteOptions {
  int deflate_level = 6;  // libdeflate's scale, 0 (stored) to 12
  PngFilter filter = PngFilter::None;
  size_t max_idat_chunk = kMaxChunkLength;  // smaller only to exercise the split in tests
};

// Appends one complete PNG image (signature, IHDR, PLTE and tRNS when given, IDAT, IEND)
// to `out`, never interlaced. On failure `out` is left as it was.
CodecResult<Unit> write_png(std::vector<uint8_t>& out, const Header& header, const PngRows& rows,
                            const PngWriteOptions& options, const PngPalette* palette = nullptr);

}  // namespace imgbind::codec::png
