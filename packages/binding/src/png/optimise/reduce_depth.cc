/*
 * Lowers the bits per sample where no decoded value changes. Each reduction first checks the
 * format and scans the samples, returns an empty optional if they do not fit, and only then builds
 * a new image and adapts the key or palette to it. The gray and palette versions share
 * values_present for the scan and repack for the rewrite. They handle at most 8 bits, so a 16-bit
 * gray image has to pass through reduce_to_8_bits first.
 */
#include <algorithm>
#include <array>
#include <bitset>

#include "png/optimise/reductions.h"

namespace imgbind::png::optimise {

std::bitset<256> values_present(const Image& image) {
  std::bitset<256> seen;
  const unsigned depth = image.header.bit_depth;
  for (uint64_t y = 0; y < image.header.height; ++y) {
    const uint8_t* row = image.row(y);
    if (depth == 8) {
      for (uint32_t x = 0; x < image.header.width; ++x) seen.set(row[x]);
    } else {
      // Only `width` samples are read, so the padding bits of a packed row are not mistaken for
      // values: 5 pixels at 2 bits use 10 of 16 bits.
      for (uint32_t x = 0; x < image.header.width; ++x) seen.set(get_sample(row, x, depth));
    }
  }
  return seen;
}

namespace {

// A `from`-bit value that is its top `to` bits repeated: it scales to the same 8-bit
// value at either depth.
bool replicated(unsigned value, unsigned from, unsigned to) {
  // From 8 to 4 bits the factor is 255 / 15 = 17: 51 (0x33) is 3 × 17 and passes, 52 does not.
  const unsigned factor = ((1u << from) - 1) / ((1u << to) - 1);
  return value % factor == 0;
}

// Divides each sample by `divisor`: 17 turns 51 into 3, and 1 leaves palette indices as they are.
// Only samples are written, so callers must set the key or palette themselves.
OptResult<Image> repack(const Image& image, uint8_t depth, unsigned divisor) {
  IMGBIND_ASSIGN_OR_RETURN(
      Image out, make_image(image.header.width, image.header.height, image.header.color, depth));
  const unsigned from = image.header.bit_depth;
  for (uint64_t y = 0; y < image.header.height; ++y) {
    const uint8_t* src = image.row(y);
    uint8_t* dst = out.row(y);
    for (uint32_t x = 0; x < image.header.width; ++x) {
      put_sample(dst, x, depth, get_sample(src, x, from) / divisor);
    }
  }
  return out;
}

}  // namespace

Reduced reduce_to_8_bits(const Image& image) {
  if (image.header.bit_depth != 16) return std::optional<Image>();
  const uint64_t bytes = image.row_bytes * image.header.height;
  const uint8_t* p = image.rows.data();
  // 16-bit rows have no padding, so the whole buffer can be walked as byte pairs, across channels
  // and rows alike. 0xABAB becomes 0xAB, while one 0xAB00 rules the reduction out.
  for (uint64_t i = 0; i < bytes; i += 2) {
    if (p[i] != p[i + 1]) return std::optional<Image>();
  }
  IMGBIND_ASSIGN_OR_RETURN(
      Image out, make_image(image.header.width, image.header.height, image.header.color, 8));
  for (uint64_t i = 0, j = 0; i < bytes; i += 2, ++j) out.rows[j] = p[i];
  if (image.key) {
    // A key that is no k × 257 matched no pixel, and can go.
    bool fits = true;
    std::array<uint16_t, 3> key{};
    for (int c = 0; c < 3; ++c) {
      const uint16_t k = (*image.key)[c];
      fits = fits && (k >> 8) == (k & 0xFF);
      key[c] = uint16_t(k & 0xFF);
    }
    if (fits) out.key = key;
  }
  out.suggested_palette = image.suggested_palette;
  return std::optional<Image>(std::move(out));
}

Reduced reduce_gray_depth(const Image& image) {
  const unsigned depth = image.header.bit_depth;
  if (image.header.color != ColorKind::Gray || depth > 8 || depth == 1)
    return std::optional<Image>();
  const std::bitset<256> seen = values_present(image);
  unsigned best = depth;
  // The narrowest depth is tried first. For 4-bit values 0, 5 and 15, 1 bit fails because 5 is no
  // multiple of 15, and 2 bits pass with a factor of 5.
  for (unsigned to : {1u, 2u, 4u}) {
    if (to >= depth) break;
    bool all = true;
    for (unsigned v = 0; v < (1u << depth) && all; ++v) all = !seen[v] || replicated(v, depth, to);
    if (all) {
      best = to;
      break;
    }
  }
  if (best == depth) return std::optional<Image>();
  const unsigned divisor = ((1u << depth) - 1) / ((1u << best) - 1);
  IMGBIND_ASSIGN_OR_RETURN(Image out, repack(image, uint8_t(best), divisor));
  // Since all samples are replicated, a key that is not cannot match a pixel and is dropped.
  if (image.key && replicated((*image.key)[0], depth, best)) {
    out.key = std::array<uint16_t, 3>{uint16_t((*image.key)[0] / divisor), 0, 0};
  }
  return std::optional<Image>(std::move(out));
}

Reduced reduce_palette_depth(const Image& image) {
  if (image.header.color != ColorKind::Palette) return std::optional<Image>();
  const std::bitset<256> seen = values_present(image);
  unsigned highest = 0;
  for (unsigned v = 0; v < 256; ++v) {
    if (seen[v]) highest = v;
  }
  // The highest index decides, not how many are used: indices 0 and 200 alone still need 8 bits.
  const unsigned depth = highest < 2 ? 1 : highest < 4 ? 2 : highest < 16 ? 4 : 8;
  if (depth >= image.header.bit_depth) return std::optional<Image>();
  IMGBIND_ASSIGN_OR_RETURN(Image out, repack(image, uint8_t(depth), 1));
  // Entries past what the depth can index are unused.
  const size_t kept = std::min<size_t>(image.palette.size(), 1u << depth);
  out.palette.assign(image.palette.begin(), image.palette.begin() + kept);
  return std::optional<Image>(std::move(out));
}

}  // namespace imgbind::png::optimise
