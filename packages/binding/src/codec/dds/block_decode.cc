/*
 * Unpacks BC1, BC2 and BC3 blocks into sixteen RGBA pixels. The three decoders share one colour
 * routine, which builds a four-entry palette and looks up a 2-bit index per pixel. It writes all
 * four channels, so the BC2 and BC3 decoders run it first and then overwrite alpha from the first
 * eight bytes.
 */
#include "codec/dds/block_decode.h"

#include "codec/byte_io.h"

namespace imgbind::codec::dds {

namespace {

// Copies the top bits into the freed low bits so the full range is reached: a 5-bit 31 becomes 248
// | 7 = 255, and 16 becomes 128 | 4 = 132.
std::array<uint8_t, 4> expand_565(uint16_t c) {
  const unsigned r = (c >> 11) & 0x1F;
  const unsigned g = (c >> 5) & 0x3F;
  const unsigned b = c & 0x1F;
  return {static_cast<uint8_t>((r << 3) | (r >> 2)), static_cast<uint8_t>((g << 2) | (g >> 4)),
          static_cast<uint8_t>((b << 3) | (b >> 2)), 255};
}

// (wa × a + wb × b) / (wa + wb) per colour channel, truncated; alpha stays 255.
std::array<uint8_t, 4> mix(const std::array<uint8_t, 4>& a, unsigned wa,
                           const std::array<uint8_t, 4>& b, unsigned wb) {
  std::array<uint8_t, 4> out{0, 0, 0, 255};
  for (int i = 0; i < 3; ++i) out[i] = static_cast<uint8_t>((wa * a[i] + wb * b[i]) / (wa + wb));
  return out;
}

// The colour half of a block; `punch_through` allows the three-colour mode of BC1.
void decode_colors(const uint8_t* block, bool punch_through, BlockPixels& out) {
  const uint16_t c0 = load_u16le(block);
  const uint16_t c1 = load_u16le(block + 2);
  std::array<std::array<uint8_t, 4>, 4> palette;
  palette[0] = expand_565(c0);
  palette[1] = expand_565(c1);
  // The order of the raw 16-bit endpoints selects the mode, so it is compared before expansion.
  // Equal endpoints count as three-colour mode.
  if (c0 > c1 || !punch_through) {
    palette[2] = mix(palette[0], 2, palette[1], 1);
    palette[3] = mix(palette[0], 1, palette[1], 2);
  } else {
    palette[2] = mix(palette[0], 1, palette[1], 1);
    palette[3] = {0, 0, 0, 0};
  }
  const uint32_t indices = load_u32le(block + 4);
  for (unsigned i = 0; i < 16; ++i) out[i] = palette[(indices >> (2 * i)) & 3];
}

uint64_t load_u48le(const uint8_t* p) {
  return uint64_t{load_u32le(p)} | (uint64_t{load_u16le(p + 4)} << 32);
}

}  // namespace

void decode_bc1_block(const uint8_t* block, BlockPixels& out) { decode_colors(block, true, out); }

void decode_bc2_block(const uint8_t* block, BlockPixels& out) {
  decode_colors(block + 8, false, out);
  const uint64_t alpha = uint64_t{load_u32le(block)} | (uint64_t{load_u32le(block + 4)} << 32);
  // A factor of 17 maps 0..15 onto 0..255 exactly: 8 gives 136 and 15 gives 255.
  for (unsigned i = 0; i < 16; ++i)
    out[i][3] = static_cast<uint8_t>(((alpha >> (4 * i)) & 0xF) * 17);
}

void decode_bc3_block(const uint8_t* block, BlockPixels& out) {
  decode_colors(block + 8, false, out);
  const unsigned a0 = block[0];
  const unsigned a1 = block[1];
  std::array<uint8_t, 8> levels{static_cast<uint8_t>(a0), static_cast<uint8_t>(a1)};
  // With a0 = 255 and a1 = 0, level 2 is 1530 / 7 = 218. Otherwise only four steps are
  // interpolated, and the last two levels are fixed at 0 and 255.
  if (a0 > a1) {
    for (unsigned i = 2; i < 8; ++i)
      levels[i] = static_cast<uint8_t>(((8 - i) * a0 + (i - 1) * a1) / 7);
  } else {
    for (unsigned i = 2; i < 6; ++i)
      levels[i] = static_cast<uint8_t>(((6 - i) * a0 + (i - 1) * a1) / 5);
    levels[6] = 0;
    levels[7] = 255;
  }
  const uint64_t indices = load_u48le(block + 2);
  for (unsigned i = 0; i < 16; ++i) out[i][3] = levels[(indices >> (3 * i)) & 7];
}

}  // namespace imgbind::codec::dds
