#pragma once

#include <cstdint>
#include <span>

#include "codec/png/header.h"
#include "png/optimise/errors.h"
#include "png/optimise/file.h"

namespace imgbind::png::optimise {

using codec::png::kIdat;
using codec::png::kPlte;
using codec::png::kTrns;
inline constexpr uint32_t kActl = chunk_type("acTL");
inline constexpr uint32_t kFctl = chunk_type("fcTL");
inline constexpr uint32_t kFdat = chunk_type("fdAT");
inline constexpr uint32_t kIccp = chunk_type("iCCP");
inline constexpr uint32_t kBkgd = chunk_type("bKGD");
inline constexpr uint32_t kSbit = chunk_type("sBIT");
inline constexpr uint32_t kHist = chunk_type("hIST");
inline constexpr uint32_t kCabx = chunk_type("caBX");

// What the pixels are made of, with the same leniency as our decoder: a misplaced or
// ill-sized tRNS and a PLTE where none belongs are ignored.
struct ImageChunks {
  codec::png::Header header;
  std::span<const uint8_t> palette;       // PLTE payload; for truecolour a suggestion
  std::span<const uint8_t> transparency;  // the tRNS payload the decoder honours
  std::vector<std::span<const uint8_t>> idat;
  uint64_t idat_bytes = 0;
  bool animated = false;  // an acTL chunk is present
  // Decoders disagree on what the colour chunks mean: a tRNS other than the one honoured
  // here (misplaced, ill-sized, repeated), one before PLTE, a palette tRNS longer than
  // the depth allows, or a colour key out of range for the depth.
  bool colour_disputed = false;
};

OptResult<codec::png::Header> parse_ihdr(std::span<const uint8_t> ihdr);

// Chunk order and presence, the APNG sequence included.
OptResult<ImageChunks> validate_png(const PngFile& file);

}  // namespace imgbind::png::optimise
