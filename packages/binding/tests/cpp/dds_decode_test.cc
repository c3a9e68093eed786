/*
 * Builds small DDS files in memory and checks what decode_dds makes of them, by exact samples or
 * exact error text. A test fills in a DdsShape, make_dds turns it into header and payload, and
 * decode_with runs the decoder on the bytes; le packs the endpoints and indices that go into the
 * payload. The expected samples follow from the arithmetic of the block formats. Two tests read a
 * corpus folder instead, one of them comparing with PNG reference decodes.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "codec/decoders.h"
#include "codec_test_support.h"

namespace imgbind::codec {
namespace {

using testing::Bytes;
using testing::decode_with;
using testing::samples_of;

// Bits of the pixel format flags, which make_dds writes at byte 80. They combine: kRgb |
// kAlphaPixels makes the fourth mask count, kRgb alone leaves it unused.
constexpr uint32_t kAlphaPixels = 0x1;
constexpr uint32_t kFourCc = 0x4;
constexpr uint32_t kRgb = 0x40;
constexpr uint32_t kLuminance = 0x20000;

// The defaults describe one 4 × 4 DXT1 block, so a test names just the fields it changes.
// Designated initialisers must follow the field order, and the masked pixel cases fill the fields
// by position.
struct DdsShape {
  uint32_t width = 4;
  uint32_t height = 4;
  uint32_t flags = kFourCc;
  std::string fourcc = "DXT1";
  uint32_t bit_count = 0;
  // Red, green, blue, alpha; luminance pixels put their mask in the first slot.
  std::array<uint32_t, 4> masks{};
  std::optional<uint32_t> dxgi_format;  // writes the extended header
  // Appended as it stands, with no check against the size and format above, so a test can supply
  // too little.
  Bytes data;
};

// Lays out the 128-byte header, with the pixel format at offset 76, and 20 more bytes when
// dxgi_format is set. Positions are fixed by the format, so an added or dropped zero shifts
// everything behind it.
Bytes make_dds(const DdsShape& shape) {
  testing::ByteWriter w;
  w.text("DDS ").u32(124).u32(0x1007).u32(shape.height).u32(shape.width).u32(0).u32(0).u32(1);
  w.zeros(44);
  w.u32(32).u32(shape.flags);
  // The code DX10 announces the extended header, so it replaces the shape's own fourcc: DXT5 with
  // dxgi_format 77 writes DX10 here and 77 further on.
  std::string code = shape.dxgi_format ? std::string("DX10") : shape.fourcc;
  code.resize(4, '\0');
  w.text(code).u32(shape.bit_count);
  for (uint32_t m : shape.masks) w.u32(m);
  w.u32(0x1000).zeros(16);
  if (shape.dxgi_format) w.u32(*shape.dxgi_format).u32(3).u32(0).u32(1).u32(0);
  w.append(shape.data);
  return w.bytes;
}

// Low byte first, as DDS stores its numbers: le({0xF800}, 2) gives 00 F8. bytes_each may be at
// most 8, since a shift by 64 is undefined.
Bytes le(std::initializer_list<uint64_t> values, unsigned bytes_each) {
  Bytes out;
  for (uint64_t v : values) {
    for (unsigned i = 0; i < bytes_each; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  return out;
}

// Index i % 4 for pixel i of a colour block.
constexpr uint32_t kCycleIndices = 0xE4E4E4E4;

// 48 bits of 3-bit alpha indices, pixel i taking index i % 8.
Bytes cycling_alpha_indices() {
  // 64 bits wide because pixel 15 lands at bit 45. The upper 16 bits stay zero and le leaves them
  // out.
  uint64_t bits = 0;
  for (unsigned i = 0; i < 16; ++i) bits |= uint64_t{i % 8} << (3 * i);
  return le({bits}, 6);
}

std::vector<uint8_t> repeat4(const std::vector<std::array<uint8_t, 4>>& four) {
  std::vector<uint8_t> out;
  for (unsigned i = 0; i < 16; ++i) out.insert(out.end(), four[i % 4].begin(), four[i % 4].end());
  return out;
}

TEST(DdsDecode, CorpusFolder) { testing::sweep_corpus("dds", decode_dds, SourceFormat::Dds); }

// The corpus keeps reference decodes of three block-compressed files beside them.
TEST(DdsDecode, CorpusBlockFilesMatchTheirReferenceDecodes) {
  const auto dir = testing::corpus_dir() / "dds";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "corpus folder " << dir << " absent";
  for (const char* stem :
       {"dxt1-rgb-4bbp-noalpha_MipMaps-1", "dxt5-argb-8bbp-interpolatedalpha_MipMaps-1",
        "DXGI_FORMAT_BC7_UNORM_SRGB"}) {
    SCOPED_TRACE(stem);
    auto image = decode_with(decode_dds, testing::read_file(dir / (std::string(stem) + ".dds")));
    auto ref =
        decode_with(decode_png, testing::read_file(dir / "ref" / (std::string(stem) + ".png")));
    ASSERT_TRUE(image.ok() && ref.ok());
    ASSERT_EQ(image->width, ref->width);
    ASSERT_EQ(image->height, ref->height);
    const auto ours = samples_of<uint8_t>(*image);
    const auto theirs = samples_of<uint8_t>(*ref);
    const unsigned ref_channels = channel_count(ref->layout);
    size_t differing = 0;
    for (size_t i = 0; i < uint64_t{ref->width} * ref->height; ++i) {
      for (unsigned c = 0; c < 4; ++c) {
        // The DDS side is read as four channels; where the reference has no alpha, the fourth
        // sample must be 255.
        const uint8_t expected = c < ref_channels ? theirs[i * ref_channels + c] : 255;
        differing += ours[i * 4 + c] != expected;
      }
    }
    EXPECT_EQ(differing, 0u);
  }
}

TEST(DdsDecode, Bc1FourColourAndPunchThroughBlocks) {
  // 0xF800 is full red and 0x001F full blue in 5-6-5. With the first endpoint greater, indices 2
  // and 3 are the thirds: (2 × 255 + 0) / 3 = 170, and 85.
  Bytes four = le({0xF800, 0x001F}, 2);  // red above blue: four colours
  Bytes more = le({kCycleIndices}, 4);
  four.insert(four.end(), more.begin(), more.end());
  auto opaque = decode_with(decode_dds, make_dds({.data = four}));
  ASSERT_TRUE(opaque.ok()) << opaque.error().text;
  EXPECT_EQ(opaque->layout, ColorType::Rgba8);
  EXPECT_EQ(samples_of<uint8_t>(*opaque),
            repeat4({{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}}));

  // Swapping the endpoints is enough to switch the mode: index 2 becomes the midpoint, 255 / 2 =
  // 127 rounded down, and index 3 becomes black with alpha 0.
  Bytes three = le({0x001F, 0xF800}, 2);  // blue below red: three colours and transparent
  three.insert(three.end(), more.begin(), more.end());
  auto punched = decode_with(decode_dds, make_dds({.data = three}));
  ASSERT_TRUE(punched.ok()) << punched.error().text;
  EXPECT_EQ(samples_of<uint8_t>(*punched),
            repeat4({{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 0}}));
}

TEST(DdsDecode, Bc2AndBc3AlphaOverFourColourBlocks) {
  // The colour half has its first endpoint below the second: BC2 and BC3 still use four
  // colours.
  Bytes colour = le({0x001F, 0xF800}, 2);
  const Bytes indices = le({kCycleIndices}, 4);
  colour.insert(colour.end(), indices.begin(), indices.end());
  const std::vector<std::array<uint8_t, 3>> rgb = {
      {0, 0, 255}, {255, 0, 0}, {85, 0, 170}, {170, 0, 85}};

  Bytes bc2 = le({0xFEDCBA9876543210ull}, 8);  // alpha nibble i for pixel i
  bc2.insert(bc2.end(), colour.begin(), colour.end());
  auto explicit_alpha = decode_with(decode_dds, make_dds({.fourcc = "DXT3", .data = bc2}));
  ASSERT_TRUE(explicit_alpha.ok()) << explicit_alpha.error().text;
  const auto px2 = samples_of<uint8_t>(*explicit_alpha);
  for (unsigned i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    // A nibble widens to a byte by repetition, 0xA to 0xAA, which is a multiplication by 17.
    EXPECT_EQ(px2[i * 4 + 3], i * 17);
    EXPECT_EQ(px2[i * 4], rgb[i % 4][0]);
    EXPECT_EQ(px2[i * 4 + 2], rgb[i % 4][2]);
  }

  struct AlphaCase {
    uint8_t a0, a1;
    std::array<uint8_t, 8> levels;
  };
  // The order of the two alpha endpoints picks the ramp. 255 above 0 gives six steps in sevenths,
  // rounded down: index 2 is 6 × 255 / 7 = 218. 0 below 255 gives four steps in fifths, index 2
  // being 255 / 5 = 51, with 0 and 255 fixed at indices 6 and 7.
  for (const AlphaCase& c : {AlphaCase{255, 0, {255, 0, 218, 182, 145, 109, 72, 36}},
                             AlphaCase{0, 255, {0, 255, 51, 102, 153, 204, 0, 255}}}) {
    SCOPED_TRACE(int{c.a0});
    Bytes bc3 = {c.a0, c.a1};
    const Bytes alpha_indices = cycling_alpha_indices();
    bc3.insert(bc3.end(), alpha_indices.begin(), alpha_indices.end());
    bc3.insert(bc3.end(), colour.begin(), colour.end());
    for (const std::optional<uint32_t> dxgi :
         {std::optional<uint32_t>{}, std::optional<uint32_t>{77}}) {
      auto image =
          decode_with(decode_dds, make_dds({.fourcc = "DXT5", .dxgi_format = dxgi, .data = bc3}));
      ASSERT_TRUE(image.ok()) << image.error().text;
      const auto px = samples_of<uint8_t>(*image);
      for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(px[i * 4 + 3], c.levels[i % 8]) << i;
    }
  }
}

TEST(DdsDecode, Bc7FormatsOfTheExtendedHeader) {
  // Mode 6 with every field set: both endpoints white and opaque.
  Bytes block(16, 0xFF);
  // The mode is the number of zero bits below the lowest set one: 0xC0 has six. Bit 7 already
  // belongs to an endpoint. As both endpoints are equal, the indices cannot change the colour.
  block[0] = 0xC0;
  for (const uint32_t format : {97u, 98u, 99u}) {
    SCOPED_TRACE(format);
    auto image = decode_with(decode_dds, make_dds({.dxgi_format = format, .data = block}));
    ASSERT_TRUE(image.ok()) << image.error().text;
    EXPECT_EQ(image->layout, ColorType::Rgba8);
    EXPECT_EQ(samples_of<uint8_t>(*image), std::vector<uint8_t>(64, 255));
  }
}

TEST(DdsDecode, PartialEdgeBlocksAreClipped) {
  // 5 × 3 needs two blocks across and one down; the second block is all white.
  Bytes black = le({0, 0, 0, 0}, 2), white = le({0xFFFF, 0xFFFF, 0, 0}, 2);
  Bytes blocks = black;
  blocks.insert(blocks.end(), white.begin(), white.end());
  auto image = decode_with(decode_dds, make_dds({.width = 5, .height = 3, .data = blocks}));
  ASSERT_TRUE(image.ok()) << image.error().text;
  ASSERT_EQ(image->width, 5u);
  ASSERT_EQ(image->height, 3u);
  const auto px = samples_of<uint8_t>(*image);
  for (unsigned y = 0; y < 3; ++y) {
    for (unsigned x = 0; x < 5; ++x) EXPECT_EQ(px[(y * 5 + x) * 4], x == 4 ? 255 : 0);
  }
  // 15 of 16 bytes remain. The lost byte holds the indices of the block's fourth row, which a
  // height of 3 never shows, yet the decoder must still ask for whole blocks.
  blocks.pop_back();
  auto cut = decode_with(decode_dds, make_dds({.width = 5, .height = 3, .data = blocks}));
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().text, "Format error decoding Dds: unexpected end of data");
}

TEST(DdsDecode, MaskedAndLuminancePixels) {
  struct Case {
    const char* name;
    DdsShape shape;
    ColorType layout;
    std::vector<uint8_t> samples;
  };
  // Shapes are given by position. In R5G6B5 the second pixel, 0x0410, has green 32 of 63 and blue
  // 16 of 31, which scale to 130 and 132; at width 1 its two bytes follow the first pixel's
  // directly, so rows carry no padding. B8G8R8 stores blue first, so 1, 2, 3 comes out as 3, 2, 1.
  const std::vector<Case> cases = {
      {"R5G6B5",
       {1, 2, kRgb, "", 16, {0xF800, 0x07E0, 0x001F, 0}, {}, le({0xF800, 0x0410}, 2)},
       ColorType::Rgb8,
       {255, 0, 0, 0, 130, 132}},
      {"B8G8R8",
       {1, 1, kRgb, "", 24, {0xFF0000, 0xFF00, 0xFF, 0}, {}, {1, 2, 3}},
       ColorType::Rgb8,
       {3, 2, 1}},
      {"A8R8G8B8",
       {1, 1, kRgb | kAlphaPixels, "", 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {}, {1, 2, 3, 4}},
       ColorType::Rgba8,
       {3, 2, 1, 4}},
      {"alpha mask ignored without the alpha flag",
       {1, 1, kRgb, "", 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {}, {1, 2, 3, 4}},
       ColorType::Rgb8,
       {3, 2, 1}},
      {"L8", {2, 1, kLuminance, "", 8, {0xFF, 0, 0, 0}, {}, {7, 9}}, ColorType::L8, {7, 9}},
      {"A8L8",
       {1, 1, kLuminance | kAlphaPixels, "", 16, {0xFF, 0, 0, 0xFF00}, {}, {7, 9}},
       ColorType::La8,
       {7, 9}},
      {"extended R8G8B8A8",
       {1, 1, kFourCc, "", 0, {}, 28, {1, 2, 3, 4}},
       ColorType::Rgba8,
       {1, 2, 3, 4}},
      {"extended B8G8R8A8 sRGB",
       {1, 1, kFourCc, "", 0, {}, 91, {1, 2, 3, 4}},
       ColorType::Rgba8,
       {3, 2, 1, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = decode_with(decode_dds, make_dds(c.shape));
    ASSERT_TRUE(image.ok()) << image.error().text;
    EXPECT_EQ(image->layout, c.layout);
    EXPECT_EQ(samples_of<uint8_t>(*image), c.samples);
  }
}

TEST(DdsDecode, UnsupportedAndMalformedHeaders) {
  // Enough for a 4 × 4 block of 8 or 16 bytes, so the compressed cases fail on their header. The 3
  // × 2 case at 24 bits wants 18 bytes and runs short. With 24 bits and no masks, 4 × 4 would want
  // 48, but the masks must be reported first.
  const Bytes block(16, 0);
  Bytes bad_size = make_dds({.data = block});
  bad_size[4] = 100;
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {make_dds({.dxgi_format = 95, .data = block}),
       "The decoder for Dds does not support the format features DXGI format 95"},
      {make_dds({.fourcc = "ATI1", .data = block}),
       "The decoder for Dds does not support the format features compression ATI1"},
      {make_dds({.fourcc = "DXT2", .data = block}),
       "The decoder for Dds does not support the format features compression DXT2"},
      {make_dds({.flags = 0x20, .bit_count = 8, .data = block}),
       "The decoder for Dds does not support the format features palette"},
      {bad_size, "Format error decoding Dds: invalid header size"},
      {make_dds({.width = 0, .data = block}), "Format error decoding Dds: invalid image size"},
      {make_dds({.flags = kRgb, .bit_count = 12, .masks = {0xF00, 0xF0, 0xF, 0}, .data = block}),
       "Format error decoding Dds: invalid bit count"},
      {make_dds(
           {.flags = kLuminance, .bit_count = 8, .masks = {0xFF000000, 0, 0, 0}, .data = block}),
       "Format error decoding Dds: invalid bit masks"},
      {make_dds({.flags = kRgb, .bit_count = 24, .data = block}),
       "Format error decoding Dds: invalid bit masks"},
      {make_dds({.flags = 0, .data = block}), "Format error decoding Dds: unknown pixel format"},
      {make_dds({.width = 3,
                 .height = 2,
                 .flags = kRgb,
                 .bit_count = 24,
                 .masks = {0xFF0000, 0xFF00, 0xFF, 0},
                 .data = block}),
       "Format error decoding Dds: unexpected end of data"},
      {Bytes{'D', 'D', 'S', ' ', 124, 0}, "Format error decoding Dds: truncated header"},
  };
  testing::expect_rejections(decode_dds, cases);
}

TEST(DdsDecode, OversizedHeadersHitTheMemoryLimitBeforeAllocating) {
  // None of these carries pixel data, so the limit has to apply before the payload is measured.
  // 65536 × 65536 is 2^32, which wraps to 0 in 32 bits; UINT32_MAX + 3, as in rounding up to whole
  // blocks, wraps to 2.
  const std::vector<DdsShape> specs = {
      {.width = 65536, .height = 65536},
      {.width = UINT32_MAX, .height = UINT32_MAX, .fourcc = "DXT5"},
      {.width = 30000,
       .height = 30000,
       .flags = kRgb,
       .bit_count = 24,
       .masks = {0xFF0000, 0xFF00, 0xFF, 0}},
  };
  for (const DdsShape& shape : specs) {
    SCOPED_TRACE(shape.width);
    testing::expect_over_memory_limit(decode_dds, make_dds(shape));
  }
}

}  // namespace
}  // namespace imgbind::codec
