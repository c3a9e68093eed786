#pragma once

// A PNG reader over bytes in memory: header, chunk walk, and the first frame's samples
// exactly as stored (no expansion), for the decoder and for tools that rewrite PNG files.

#include <cstdint>
#include <span>

#include "codec/image_error.h"
#include "codec/png/chunks.h"
#include "codec/png/header.h"
#include "common/image.h"

namespace imgbind::codec::png {

// What stands before the pixels: the header, the chunks that shape the samples and the
// place of the image data. Spans point into the file.
struct PngInfo {
  Header header;
  // PLTE payload, whole RGB entries; empty unless the image is indexed or carries a
  // suggested palette.
  std::span<const uint8_t> palette;
  // tRNS payload when it is valid for the colour type (and, for indexed images, follows
  // PLTE); empty otherwise.
  std::span<const uint8_t> transparency;
  // The first run of consecutive IDAT chunks, framing included.
  std::span<const uint8_t> image_data;
  uint32_t image_data_chunks = 0;
  uint64_t image_data_bytes = 0;  // payload only
};

// Walks the chunks up to the end of the first IDAT run. Critical chunks must carry
// correct CRCs; an ancillary chunk with a bad CRC is ignored, as the common tools do.
// Whatever follows the image data is not looked at.
CodecResult<PngInfo> read_png_info(std::span<const uint8_t> file);

// The first frame with no sample transformation: rows of row_bytes bytes, top to bottom,
// in the file's colour type and bit depth (indices for palette images, 16-bit samples
// big-endian, sub-byte samples packed from the high bit), de-interlaced.
struct RawFrame {
  Header header;
  uint64_t row_bytes = 0;
  SampleVec<uint8_t> rows;
};

// Inflates and unfilters the image data. Every buffer it needs (the frame, the inflate
// scratch, a gathered copy of split image data) is taken from `limits` first.
CodecResult<RawFrame> decode_raw_frame(const PngInfo& info, Limits& limits);

}  // namespace imgbind::codec::png
