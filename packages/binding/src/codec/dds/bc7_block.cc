/*
 * Decodes one 16-byte BC7 block into 16 RGBA pixels. The count of zero bits at the start selects
 * one of eight modes, and the mode's row in a table gives the width of every later field.
 * BitReader hands out those fields strictly in stream order: partition, rotation, selector,
 * endpoints, p-bits, then indices, so no read may be moved, skipped or repeated. Each pixel is
 * then blended between the two endpoints of its subset, with a weight chosen by its index.
 */
#include "codec/dds/bc7_block.h"

#include <array>
#include <bit>
#include <utility>

#include "codec/byte_io.h"

namespace imgbind::codec::dds {

namespace {

// The layout of one mode. Apart from the subset count and the two p-bit flags, each field is a
// width in bits, and 0 means the block does not store that item.
struct ModeInfo {
  uint8_t subsets;
  uint8_t partition_bits;
  uint8_t rotation_bits;
  uint8_t selector_bits;
  uint8_t color_bits;
  uint8_t alpha_bits;      // 0: alpha is 255
  uint8_t endpoint_pbits;  // one p-bit per endpoint
  uint8_t subset_pbits;    // one p-bit per subset, shared by both endpoints
  uint8_t index_bits;
  uint8_t index2_bits;  // second index set of the modes with separate alpha
};

// Indexed by mode number. Each row's fields add up to exactly 128 bits; for the row with one
// subset and 4-bit indices: 7 mode bits, 42 colour, 14 alpha, 2 p-bits and 63 index bits. A
// changed width would shift everything read after it.
constexpr ModeInfo kModes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

// Two subsets: bit i set when pixel i belongs to the second subset.
constexpr uint16_t kPartitions2[64] = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80,
    0xE800, 0xFFE8, 0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310,
    0x3100, 0x8CCE, 0x088C, 0x3110, 0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C, 0xAAAA,
    0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA, 0x9696, 0xA55A, 0x73CE, 0x13C8, 0x324C, 0x3BDC,
    0x6996, 0xC33C, 0x9966, 0x0660, 0x0272, 0x04E4, 0x4E40, 0x2720, 0xC936, 0x936C, 0x39C6,
    0x639C, 0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22,
};

// Three subsets: the subset of each pixel, row by row.
constexpr uint8_t kPartitions3[64][16] = {
    {0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 1, 2, 2, 2, 2},
    {0, 0, 0, 1, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 2, 0, 0, 1, 2, 2, 1, 1, 2, 2, 1, 1},
    {0, 2, 2, 2, 0, 0, 2, 2, 0, 0, 1, 1, 0, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2},
    {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 2, 2},
    {0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2},
    {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2},
    {0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2},
    {0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2},
    {0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 2},
    {0, 0, 1, 1, 0, 1, 1, 2, 1, 1, 2, 2, 1, 2, 2, 2},
    {0, 0, 1, 1, 2, 0, 0, 1, 2, 2, 0, 0, 2, 2, 2, 0},
    {0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 2, 1, 1, 2, 2},
    {0, 1, 1, 1, 0, 0, 1, 1, 2, 0, 0, 1, 2, 2, 0, 0},
    {0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2},
    {0, 0, 2, 2, 0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 1, 1},
    {0, 1, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2, 0, 2, 2, 2},
    {0, 0, 0, 1, 0, 0, 0, 1, 2, 2, 2, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 2, 2, 0, 1, 2, 2},
    {0, 0, 0, 0, 1, 1, 0, 0, 2, 2, 1, 0, 2, 2, 1, 0},
    {0, 1, 2, 2, 0, 1, 2, 2, 0, 0, 1, 1, 0, 0, 0, 0},
    {0, 0, 1, 2, 0, 0, 1, 2, 1, 1, 2, 2, 2, 2, 2, 2},
    {0, 1, 1, 0, 1, 2, 2, 1, 1, 2, 2, 1, 0, 1, 1, 0},
    {0, 0, 0, 0, 0, 1, 1, 0, 1, 2, 2, 1, 1, 2, 2, 1},
    {0, 0, 2, 2, 1, 1, 0, 2, 1, 1, 0, 2, 0, 0, 2, 2},
    {0, 1, 1, 0, 0, 1, 1, 0, 2, 0, 0, 2, 2, 2, 2, 2},
    {0, 0, 1, 1, 0, 1, 2, 2, 0, 1, 2, 2, 0, 0, 1, 1},
    {0, 0, 0, 0, 2, 0, 0, 0, 2, 2, 1, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 2, 2, 2},
    {0, 2, 2, 2, 0, 0, 2, 2, 0, 0, 1, 2, 0, 0, 1, 1},
    {0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 2, 2, 0, 2, 2, 2},
    {0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0},
    {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0},
    {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0},
    {0, 1, 2, 0, 2, 0, 1, 2, 1, 2, 0, 1, 0, 1, 2, 0},
    {0, 0, 1, 1, 2, 2, 0, 0, 1, 1, 2, 2, 0, 0, 1, 1},
    {0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0, 1, 1},
    {0, 1, 0, 1, 0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2},
    {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1},
    {0, 0, 2, 2, 1, 1, 2, 2, 0, 0, 2, 2, 1, 1, 2, 2},
    {0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 1, 1},
    {0, 2, 2, 0, 1, 2, 2, 1, 0, 2, 2, 0, 1, 2, 2, 1},
    {0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 1, 0, 1},
    {0, 0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1},
    {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 2, 2, 2, 2},
    {0, 2, 2, 2, 0, 1, 1, 1, 0, 2, 2, 2, 0, 1, 1, 1},
    {0, 0, 0, 2, 1, 1, 1, 2, 0, 0, 0, 2, 1, 1, 1, 2},
    {0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2},
    {0, 2, 2, 2, 0, 1, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2},
    {0, 0, 0, 2, 1, 1, 1, 2, 1, 1, 1, 2, 0, 0, 0, 2},
    {0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 2, 2},
    {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 1, 2},
    {0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 2, 2, 2, 2, 2, 2},
    {0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 2, 2},
    {0, 0, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 0, 0, 2, 2},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2},
    {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1},
    {0, 2, 2, 2, 1, 2, 2, 2, 0, 2, 2, 2, 1, 2, 2, 2},
    {0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    {0, 1, 1, 1, 2, 0, 1, 1, 2, 2, 0, 1, 2, 2, 2, 0},
};

// The pixel of each later subset whose index drops its top bit; the first subset's is
// always pixel 0.
constexpr uint8_t kAnchors2[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2,  8, 2,  2, 8,
    8,  15, 2,  8,  2,  2,  8,  8,  2,  2,  15, 15, 6,  8,  2,  8,  15, 15, 2, 8,  2, 2,
    2,  15, 15, 6,  6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2, 15,
};
// With three subsets, the anchor of the second one, by partition number.
constexpr uint8_t kAnchors3Second[64] = {
    3,  3,  15, 15, 8, 3,  15, 15, 8,  8,  6, 6,  6, 5,  3, 3,  3,  3,  8,  15, 3,  3,
    6,  10, 5,  8,  8, 6,  8,  5,  15, 15, 8, 15, 3, 5,  6, 10, 8,  15, 15, 3,  15, 5,
    15, 15, 15, 15, 3, 15, 5,  5,  5,  8,  5, 10, 5, 10, 8, 13, 15, 12, 3,  3,
};
// The anchor of the third subset, by partition number.
constexpr uint8_t kAnchors3Third[64] = {
    15, 8, 8, 3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,  15, 8,  15, 3,  15, 8,
    15, 8, 3, 15, 6,  10, 15, 15, 10, 8,  15, 3,  15, 10, 10, 8,  9,  10, 6,  15, 8,  15,
    3,  6, 6, 8,  15, 3,  15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8,
};

// Blend weights in 64ths for 2-, 3- and 4-bit indices. They run from 0 to 64, so the first and
// last index reproduce the endpoints exactly.
constexpr uint8_t kWeights2[4] = {0, 21, 43, 64};
constexpr uint8_t kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr uint8_t kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

const uint8_t* weights_for(unsigned bits) {
  return bits == 2 ? kWeights2 : bits == 3 ? kWeights3 : kWeights4;
}

// Reads fields of up to 8 bits, least significant bit first, across the 128-bit block.
class BitReader {
 public:
  explicit BitReader(const uint8_t* block)
      : lo_(load_u32le(block) | (uint64_t{load_u32le(block + 4)} << 32)),
        hi_(load_u32le(block + 8) | (uint64_t{load_u32le(block + 12)} << 32)) {}

  unsigned read(unsigned count) {
    if (count == 0) return 0;
    // Joins the two halves when a field crosses bit 64: at position 60, an 8-bit field takes 4
    // bits from lo_ and 4 from hi_. Position 0 is handled apart because a shift by 64 is
    // undefined. The position must stay below 128 for any read, which the mode table guarantees.
    const uint64_t window =
        pos_ < 64 ? (lo_ >> pos_) | (pos_ ? hi_ << (64 - pos_) : 0) : hi_ >> (pos_ - 64);
    pos_ += count;
    return static_cast<unsigned>(window & ((1u << count) - 1));
  }

 private:
  uint64_t lo_;
  uint64_t hi_;
  unsigned pos_ = 0;
};

// Which subset each pixel belongs to, and which pixel is the anchor of each subset. The default
// value describes a single subset anchored at pixel 0.
struct Partition {
  std::array<uint8_t, 16> subset{};
  std::array<uint8_t, 3> anchor{};
};

// `number` is at most 6 bits wide, so it stays within the 64-entry tables; the three-subset mode
// with 4 partition bits reaches only the first 16 rows. For one subset the number is ignored and
// the default is returned.
Partition partition_for(unsigned subsets, unsigned number) {
  Partition p;
  if (subsets == 2) {
    for (unsigned i = 0; i < 16; ++i) p.subset[i] = (kPartitions2[number] >> i) & 1;
    p.anchor[1] = kAnchors2[number];
  } else if (subsets == 3) {
    for (unsigned i = 0; i < 16; ++i) p.subset[i] = kPartitions3[number][i];
    p.anchor[1] = kAnchors3Second[number];
    p.anchor[2] = kAnchors3Third[number];
  }
  return p;
}

// Widens an n-bit value to 8 bits by repeating its top bits below it.
uint8_t expand(unsigned value, unsigned bits) {
  // Moves the value to the top of the byte and fills the gap with its own high bits, so that the
  // largest value becomes 255. The 5-bit 17 turns into 136 | 4 = 140. An 8-bit value passes
  // unchanged. One repetition fills the gap only from 4 bits up; the modes here use 5 or more.
  value <<= 8 - bits;
  return static_cast<uint8_t>(value | (value >> bits));
}

using Endpoints = std::array<std::array<uint8_t, 4>, 6>;  // subset s: entries 2s and 2s + 1

Endpoints read_endpoints(const ModeInfo& m, BitReader& bits) {
  const unsigned count = 2u * m.subsets;
  std::array<std::array<unsigned, 4>, 6> raw{};
  // Stored channel by channel, not endpoint by endpoint: red of all endpoints, then green, then
  // blue, then alpha. The loop order must follow that.
  for (unsigned c = 0; c < 4; ++c) {
    const unsigned width = c < 3 ? m.color_bits : m.alpha_bits;
    for (unsigned e = 0; e < count; ++e) raw[e][c] = width ? bits.read(width) : 0;
  }
  std::array<unsigned, 6> pbit{};
  if (m.endpoint_pbits) {
    for (unsigned e = 0; e < count; ++e) pbit[e] = bits.read(1);
  } else if (m.subset_pbits) {
    // Both endpoints of a subset get the same bit, but it is read only once.
    for (unsigned s = 0; s < m.subsets; ++s) pbit[2 * s] = pbit[2 * s + 1] = bits.read(1);
  }
  // 0 or 1, as no mode sets both flags.
  const unsigned has_pbit = m.endpoint_pbits | m.subset_pbits;
  Endpoints out{};
  for (unsigned e = 0; e < count; ++e) {
    for (unsigned c = 0; c < 4; ++c) {
      const unsigned width = c < 3 ? m.color_bits : m.alpha_bits;
      // The p-bit becomes an extra lowest bit on every stored channel, alpha included: 7 stored
      // bits plus the p-bit fill a whole byte. A mode without alpha bits gives 255 whatever the
      // p-bit is.
      out[e][c] = width ? expand((raw[e][c] << has_pbit) | pbit[e], width + has_pbit) : 255;
    }
  }
  return out;
}

using Indices = std::array<uint8_t, 16>;

// Each anchor pixel stores its index one bit short, its top bit being zero.
Indices read_indices(BitReader& bits, unsigned width, const Partition& p) {
  Indices out;
  for (unsigned i = 0; i < 16; ++i) {
    // Used as a number below: with 3-bit indices an anchor reads 2 bits and other pixels 3.
    // Reading the full width for an anchor would misalign all later indices.
    const bool anchor = p.anchor[p.subset[i]] == i;
    out[i] = static_cast<uint8_t>(bits.read(width - anchor));
  }
  return out;
}

uint8_t interpolate(uint8_t a, uint8_t b, unsigned weight) {
  // Adding 32 rounds to nearest before the division by 64: from 0 to 255 with weight 21, (5355 +
  // 32) >> 6 = 84.
  return static_cast<uint8_t>(((64 - weight) * a + weight * b + 32) >> 6);
}

}  // namespace

void decode_bc7_block(const uint8_t* block, BlockPixels& out) {
  // Without a set bit there is no mode, and counting zeros would give 8, one past the table. Such
  // a block decodes to transparent black.
  if (block[0] == 0) {
    out.fill({0, 0, 0, 0});
    return;
  }
  const unsigned mode = static_cast<unsigned>(std::countr_zero(block[0]));
  const ModeInfo& m = kModes[mode];
  BitReader bits(block);
  // Skips the mode prefix, which is `mode` zeros and the one that ends them; at most 8 bits, the
  // most a read can return.
  bits.read(mode + 1);
  const Partition partition = partition_for(m.subsets, bits.read(m.partition_bits));
  const unsigned rotation = bits.read(m.rotation_bits);
  const unsigned selector = bits.read(m.selector_bits);
  const Endpoints ends = read_endpoints(m, bits);
  const Indices first = read_indices(bits, m.index_bits, partition);
  // The second index set belongs to single-subset modes, so only pixel 0 is an anchor.
  const Indices second = m.index2_bits ? read_indices(bits, m.index2_bits, Partition{}) : first;

  // The selector swaps which index set drives colour and which drives alpha.
  const bool swap = selector != 0;
  const Indices& color_index = swap ? second : first;
  const Indices& alpha_index = swap ? first : second;
  // The weight table must match the index set in use. In the mode with 2- and 3-bit sets, colour
  // normally uses 2 bits and alpha 3; the selector exchanges them. With a single set both use
  // index_bits.
  const unsigned color_width = m.index2_bits && swap ? m.index2_bits : m.index_bits;
  const unsigned alpha_width = m.index2_bits && !swap ? m.index2_bits : m.index_bits;
  const uint8_t* color_weights = weights_for(color_width);
  const uint8_t* alpha_weights = weights_for(alpha_width);

  for (unsigned i = 0; i < 16; ++i) {
    const auto& e0 = ends[2 * partition.subset[i]];
    const auto& e1 = ends[2 * partition.subset[i] + 1];
    auto& px = out[i];
    for (unsigned c = 0; c < 3; ++c)
      px[c] = interpolate(e0[c], e1[c], color_weights[color_index[i]]);
    px[3] = interpolate(e0[3], e1[3], alpha_weights[alpha_index[i]]);
    // Comes after blending, because the channel stored in the alpha slot was blended with the
    // alpha indices. Rotation 1 exchanges alpha with red, 2 with green and 3 with blue.
    if (rotation) std::swap(px[3], px[rotation - 1]);
  }
}

}  // namespace imgbind::codec::dds
