#pragma once

#include <cstdint>

#include "codec/png/reader.h"
#include "common/image.h"

namespace imgbind::codec::png {

// The decoded layout of a file: indexed images become RGB (RGBA with tRNS), sub-byte gray
// becomes 8-bit, a tRNS colour key adds an alpha channel.
ColorType output_layout(const PngInfo& info);

// True when the stored samples already are the decoded layout, up to the byte order of
// 16-bit samples.
bool stores_output_layout(const PngInfo& info);

struct ExpandTables {
  uint8_t palette[256 * 4] = {};  // RGBA; missing entries black, alpha past tRNS opaque
  uint16_t key[3] = {};           // the tRNS colour, masked to the bit depth
  unsigned samples = 1;           // samples per stored pixel
};

using ExpandRowFn = void (*)(const uint8_t* raw, uint8_t* out, uint32_t width,
                             const ExpandTables& tables);

// Turns unfiltered rows into rows of the decoded layout. Chosen once per image.
struct RowExpander {
  ExpandRowFn fn = nullptr;
  ExpandTables tables;

  void operator()(const uint8_t* raw, uint8_t* out, uint32_t width) const {
    fn(raw, out, width, tables);
  }
};

RowExpander make_row_expander(const PngInfo& info);

}  // namespace imgbind::codec::png
