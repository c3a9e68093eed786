#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codec/png/header.h"
#include "png/optimise/errors.h"

namespace imgbind::png::optimise {

// An ancillary chunk to write; `after_idat` keeps it on its side of the image data.
struct OutChunk {
  uint32_t type = 0;
  std::vector<uint8_t> data;
  bool after_idat = false;
};

struct PngParts {
  codec::png::Header header;
  std::span<const uint8_t> palette;                  // PLTE payload, or empty
  std::span<const uint8_t> transparency;             // tRNS payload, or empty
  std::vector<std::span<const uint8_t>> image_data;  // one zlib stream, in pieces
  std::span<const OutChunk> ancillary;
};

// Signature, IHDR, the ancillary chunks that must precede PLTE, PLTE, tRNS, the other
// chunks from before the image data, IDAT, the chunks from after it, IEND.
OptResult<std::vector<uint8_t>> write_png(const PngParts& parts);

}  // namespace imgbind::png::optimise
