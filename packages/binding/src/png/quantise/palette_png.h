#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/result.h"
#include "png/quantise/quantizer.h"

namespace imgbind::png::quantise {

// The encoder's error codes.
inline constexpr unsigned kPaletteTooBig = 38;
inline constexpr unsigned kEncoderOutOfMemory = 83;
inline constexpr unsigned kImageTooSmall = 84;

// 0 when the palette can be written, else the encoder's error code (more than 256
// entries: kPaletteTooBig).
unsigned check_palette(std::span<const PaletteEntry> palette);

// Bits per index for a palette of `entries` colours: 1, 2, 4 or 8.
unsigned palette_bit_depth(size_t entries);

// Writes an indexed PNG: IHDR with the smallest bit depth that holds every index, PLTE,
// tRNS up to the last entry that is not opaque (none when all are), one zlib stream of
// unfiltered rows, IEND. `indices` holds width × height entries, each below the palette's
// size; another length fails with kImageTooSmall.
Result<std::vector<uint8_t>, unsigned> encode_palette_png(std::span<const uint8_t> indices,
                                                          uint32_t width, uint32_t height,
                                                          std::span<const PaletteEntry> palette);

}  // namespace imgbind::png::quantise
