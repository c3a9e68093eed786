/*
 * Writes palette indices as an indexed PNG. encode_palette_png checks the palette and the index
 * count, then encode picks the bit depth, packs the rows, splits the palette into colours and
 * alphas, and compresses once or twice. The inner steps do not recheck sizes, so they depend on
 * those first tests. Allocation failures anywhere in this become an error code.
 */
#include "png/quantise/palette_png.h"

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>

#include "codec/png/write/png_writer.h"
#include "common/checked_math.h"

namespace imgbind::png::quantise {

namespace {

using Bytes = std::vector<uint8_t>;

// The near-optimal parser of level 10 usually saves several per cent over level 9 but
// loses badly on some very repetitive images and costs several times as much on large
// ones: images up to this many index bytes are compressed both ways and the smaller kept.
constexpr int kCompressionLevel = 9;
constexpr int kThoroughLevel = 10;
constexpr size_t kThoroughUpTo = size_t{1} << 20;

// The alphas of tRNS, cut after the last entry that is not opaque.
Bytes transparency(std::span<const PaletteEntry> palette) {
  // Searches from the back; last.base() is one past the entry found. Alphas 0, 255, 128, 255 give
  // three bytes, and an all-opaque palette gives none because base() is then begin().
  auto last = std::find_if(palette.rbegin(), palette.rend(),
                           [](const PaletteEntry& e) { return e[3] != 255; });
  Bytes alpha;
  for (auto it = palette.begin(); it != last.base(); ++it) alpha.push_back((*it)[3]);
  return alpha;
}

// Indices packed from the high bit, `depth` bits each, rows starting on a byte.
Bytes packed_rows(std::span<const uint8_t> indices, uint32_t width, uint32_t height, unsigned depth,
                  size_t row_bytes) {
  // The vector starts zeroed, which the OR below needs; it also leaves the padding bits at the end
  // of a row clear.
  Bytes rows(row_bytes * height);
  const uint8_t* in = indices.data();
  for (uint64_t y = 0; y < height; ++y, in += width) {
    uint8_t* out = rows.data() + y * row_bytes;
    if (depth == 8) {
      std::copy(in, in + width, out);
      continue;
    }
    const unsigned per_byte = 8 / depth;
    for (uint32_t x = 0; x < width; ++x) {
      // At depth 2 pixels 0 to 3 get shifts 6, 4, 2 and 0, so the leftmost pixel takes the high
      // bits.
      const unsigned shift = 8 - depth * (x % per_byte + 1);
      // An index must fit in `depth` bits, or it would spill into its left neighbour's.
      out[x / per_byte] |= uint8_t(in[x] << shift);
    }
  }
  return rows;
}

Result<Bytes, unsigned> encode(std::span<const uint8_t> indices, uint32_t width, uint32_t height,
                               std::span<const PaletteEntry> palette) {
  const unsigned depth = palette_bit_depth(palette.size());
  // Rounded up to whole bytes, with the product in 64 bits: width 5 at depth 2 is 10 bits, so 2
  // bytes.
  const size_t row_bytes = static_cast<size_t>((uint64_t(width) * depth + 7) / 8);
  const Bytes rows = packed_rows(indices, width, height, depth, row_bytes);
  Bytes colours;
  for (const PaletteEntry& e : palette) colours.insert(colours.end(), e.begin(), e.begin() + 3);
  const Bytes alpha = transparency(palette);
  const codec::png::PngPalette plte{colours, alpha};
  const codec::png::Header header{width, height, static_cast<uint8_t>(depth),
                                  codec::png::ColorKind::Palette};
  const codec::png::PngRows packed{rows.data(), row_bytes, false};

  auto write_at = [&](int level) -> Result<Bytes, unsigned> {
    Bytes out;
    codec::png::PngWriteOptions options;
    options.deflate_level = level;
    options.filter = codec::png::PngFilter::None;
    if (!codec::png::write_png(out, header, packed, options, &plte).ok()) {
      return Failure<unsigned>{kEncoderOutOfMemory};
    }
    return out;
  };
  IMGBIND_ASSIGN_OR_RETURN(Bytes quick, write_at(kCompressionLevel));
  // The limit applies to packed bytes, not pixels: a 1-bit image with full bytes reaches it at
  // 8388608 pixels.
  if (rows.size() > kThoroughUpTo) return quick;
  IMGBIND_ASSIGN_OR_RETURN(Bytes thorough, write_at(kThoroughLevel));
  // A tie keeps the level 9 result.
  return thorough.size() < quick.size() ? std::move(thorough) : std::move(quick);
}

}  // namespace

unsigned check_palette(std::span<const PaletteEntry> palette) {
  return palette.size() > 256 ? kPaletteTooBig : 0;
}

unsigned palette_bit_depth(size_t entries) {
  // An empty palette also gets depth 1; 17 entries already need 8, as indexed PNG has no depth
  // between 4 and 8.
  if (entries <= 2) return 1;
  if (entries <= 4) return 2;
  if (entries <= 16) return 4;
  return 8;
}

Result<std::vector<uint8_t>, unsigned> encode_palette_png(std::span<const uint8_t> indices,
                                                          uint32_t width, uint32_t height,
                                                          std::span<const PaletteEntry> palette) {
  // The cap of 256 entries is what makes 8 bits enough for any index.
  if (const unsigned code = check_palette(palette)) return Failure<unsigned>{code};
  const auto pixels = checked_mul(width, height);
  // packed_rows reads width × height indices without a bounds test, so the count must match
  // exactly; too many is refused with the same code as too few.
  if (!pixels || indices.size() != *pixels) return Failure<unsigned>{kImageTooSmall};
  try {
    return encode(indices, width, height, palette);
  } catch (const std::bad_alloc&) {
    return Failure<unsigned>{kEncoderOutOfMemory};
  } catch (const std::length_error&) {
    // A vector asked to exceed its maximum size throws length_error rather than bad_alloc, so both
    // are caught.
    return Failure<unsigned>{kEncoderOutOfMemory};
  }
}

}  // namespace imgbind::png::quantise
