/*
 * Decodes bitmaps built in memory from a DibShape and compares layout, size and samples, or the
 * exact error text, with a table. The shape initialisers run in file order: header size, width,
 * height, bit count, compression, masks, palette, pixel bytes. Most tests pass through make_bmp
 * and decode_with, while the corpus sweep reads files from disk. Expected samples are listed top
 * row first in RGB or RGBA order, whatever order the file stores them in.
 */
#include <gtest/gtest.h>

#include "codec/decoders.h"
#include "codec_test_support.h"
#include "dib_test_support.h"

namespace imgbind::codec {
namespace {

using testing::Bytes;
using testing::decode_with;
using testing::DibShape;
using testing::make_bmp;
using testing::samples_of;

TEST(BmpDecode, CorpusFolder) { testing::sweep_corpus("bmp", decode_bmp, SourceFormat::Bmp); }

struct PixelCase {
  const char* name;
  DibShape shape;
  ColorType layout;
  std::vector<uint8_t> samples;
};

// The ASSERT leaves this function, so a case that fails to decode also ends the cases after it,
// while a wrong sample lets them continue. Height is compared by magnitude because a negative one
// only marks top-down rows.
void expect_pixels(const std::vector<PixelCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = decode_with(decode_bmp, make_bmp(c.shape));
    ASSERT_TRUE(image.ok()) << image.error().text;
    EXPECT_EQ(image->layout, c.layout);
    EXPECT_EQ(image->width, static_cast<uint32_t>(c.shape.width));
    EXPECT_EQ(image->height, static_cast<uint32_t>(std::abs(c.shape.height)));
    EXPECT_EQ(samples_of<uint8_t>(*image), c.samples);
  }
}

// Pixel words are written low byte first, so 0xF800 becomes 00 F8 and the tables can show whole
// words that line up with their masks.
Bytes words16(std::initializer_list<uint16_t> values) {
  testing::ByteWriter w;
  for (uint16_t v : values) w.u16(v);
  return w.bytes;
}

Bytes words32(std::initializer_list<uint32_t> values) {
  testing::ByteWriter w;
  for (uint32_t v : values) w.u32(v);
  return w.bytes;
}

// Channels are scaled by their own maximum and rounded, not shifted. In 565, 0x8410 holds red 16
// of 31, which gives 132, and green 32 of 63, which gives 130. In the 10-bit case green is 512 of
// 1023, giving 128. In 4444, 0x81F0 has alpha 8 of 15, giving 0x88; the zero word after it pads
// the row to four bytes.
TEST(BmpDecode, BitMasksScaleEachChannelToEightBits) {
  expect_pixels({
      {"16-bit 565 bitfields",
       {40, 4, 1, 16, 3, {0xF800, 0x07E0, 0x001F}, {}, words16({0xF800, 0x07E0, 0x001F, 0x8410})},
       ColorType::Rgb8,
       {255, 0, 0, 0, 255, 0, 0, 0, 255, 132, 130, 132}},
      {"16-bit without masks is 555",
       {40, 2, 1, 16, 0, {}, {}, words16({0x7FFF, 0x4210})},
       ColorType::Rgb8,
       {255, 255, 255, 132, 132, 132}},
      {"32-bit 10-bit channels",
       {40, 1, 1, 32, 3, {0x3FF00000, 0x000FFC00, 0x000003FF}, {}, words32({0x3FF80000})},
       ColorType::Rgb8,
       {255, 128, 0}},
      {"32-bit plain RGB ignores the fourth byte",
       {40, 1, 1, 32, 0, {}, {}, words32({0x80112233})},
       ColorType::Rgb8,
       {0x11, 0x22, 0x33}},
      {"32-bit V5 header with an alpha mask",
       {124,
        1,
        1,
        32,
        3,
        {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF},
        {},
        words32({0x11223344})},
       ColorType::Rgba8,
       {0x33, 0x22, 0x11, 0x44}},
      {"an alpha channel that is zero everywhere counts as opaque",
       {124,
        2,
        1,
        32,
        3,
        {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
        {},
        words32({0x00112233, 0x00445566})},
       ColorType::Rgba8,
       {0x11, 0x22, 0x33, 255, 0x44, 0x55, 0x66, 255}},
      {"32-bit alpha bitfields after a 40-byte header",
       {40, 1, 1, 32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {}, words32({0x80112233})},
       ColorType::Rgba8,
       {0x11, 0x22, 0x33, 0x80}},
      {"16-bit V4 header 4444 with alpha",
       {108, 1, 1, 16, 3, {0x0F00, 0x00F0, 0x000F, 0xF000}, {}, words16({0x81F0, 0})},
       ColorType::Rgba8,
       {0x11, 0xFF, 0x00, 0x88}},
      {"V2 header keeps its masks in the header",
       {52, 1, 1, 32, 3, {0xFF, 0xFF00, 0xFF0000}, {}, words32({0x00332211})},
       ColorType::Rgb8,
       {0x11, 0x22, 0x33}},
  });
}

// Stored rows fill a multiple of four bytes, so one 24-bit pixel takes three bytes in blue, green,
// red order plus one of padding. Packed indices start at the high bits: 0x90 in the 2-bit case
// reads as 2 then 1. The nine-pixel row needs a second byte, whose top bit is the last pixel.
TEST(BmpDecode, RowOrderPaddingAndPalettes) {
  const std::vector<std::array<uint8_t, 3>> two = {{10, 20, 30}, {200, 210, 220}};
  expect_pixels({
      {"24-bit bottom-up rows with padding",
       {40, 1, 2, 24, 0, {}, {}, {3, 2, 1, 0, 6, 5, 4, 0}},
       ColorType::Rgb8,
       {4, 5, 6, 1, 2, 3}},
      {"24-bit top-down rows",
       {40, 1, -2, 24, 0, {}, {}, {3, 2, 1, 0, 6, 5, 4, 0}},
       ColorType::Rgb8,
       {1, 2, 3, 4, 5, 6}},
      {"1-bit palette across a byte boundary",
       {40, 9, 1, 1, 0, {}, two, {0x80, 0x80, 0, 0}},
       ColorType::Rgb8,
       {200, 210, 220, 10, 20, 30, 10, 20, 30, 10, 20,  30,  10, 20,
        30,  10,  20,  30, 10, 20, 30, 10, 20, 30, 200, 210, 220}},
      {"2-bit palette",
       {40, 2, 1, 2, 0, {}, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, {0x90, 0, 0, 0}},
       ColorType::Rgb8,
       {3, 3, 3, 2, 2, 2}},
      {"4-bit palette",
       {40, 2, 1, 4, 0, {}, two, {0x10, 0, 0, 0}},
       ColorType::Rgb8,
       {200, 210, 220, 10, 20, 30}},
      {"core header with three-byte palette entries",
       {12, 2, 1, 8, 0, {}, two, {1, 0, 0, 0}},
       ColorType::Rgb8,
       {200, 210, 220, 10, 20, 30}},
  });
}

// Entry 0 is deliberately not black: pixels the stream skips must come out as 0, 0, 0, and filling
// them with index 0 would give 9, 9, 9 instead.
const std::vector<std::array<uint8_t, 3>> kRlePalette = {
    {9, 9, 9}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

TEST(BmpDecode, RunLengthEscapesLeaveSkippedPixelsBlack) {
  // Bottom row: a run of 3 then end of line; middle row: an absolute run of 3 (padded to
  // an even length) and a run of 1; top row: a move right by 2, a run of 2, end of bitmap.
  const Bytes rle8 = {3, 1, 0, 0, 0, 3, 2, 3, 2, 0, 1, 1, 0, 0, 0, 2, 2, 0, 2, 3, 0, 1};
  // Bottom row: one pixel, then a move 2 right and 1 up onto the top row; there a run
  // and an absolute run of 3 nibbles.
  const Bytes rle4 = {1, 0x10, 0, 2, 2, 1, 1, 0x20, 0, 1};
  // The absolute run 3, 1, 2 fills the bottom row from two bytes, leaving the last nibble unused.
  // The run of 3 with 0x12 then alternates its nibbles as 1, 2, 1 on the top row.
  const Bytes rle4_absolute = {0, 3, 0x31, 0x20, 0, 0, 3, 0x12, 0, 1};
  const std::vector<uint8_t> k{0, 0, 0}, red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
  auto row = [](std::initializer_list<std::vector<uint8_t>> pixels) {
    std::vector<uint8_t> out;
    for (const auto& p : pixels) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  auto concat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The streams start at the bottom row, so each expected image lists the row written last first.
  expect_pixels({
      {"RLE8 runs, absolute runs, moves and line ends",
       {40, 4, 3, 8, 1, {}, kRlePalette, rle8},
       ColorType::Rgb8,
       concat(concat(row({k, k, blue, blue}), row({green, blue, green, red})),
              row({red, red, red, k}))},
      {"RLE4 move across rows",
       {40, 4, 2, 4, 2, {}, kRlePalette, rle4},
       ColorType::Rgb8,
       concat(row({k, k, k, green}), row({red, k, k, k}))},
      {"RLE4 absolute and alternating runs",
       {40, 3, 2, 4, 2, {}, kRlePalette, rle4_absolute},
       ColorType::Rgb8,
       concat(row({red, green, red}), row({blue, red, green}))},
  });
}

// The reason must match exactly, so each shape is meant to break at one particular check. Two
// 24-bit pixels need 8 bytes with padding and get 6. A run-length stream that stops without its
// end marker is an error even after filling the row. Among the masks, 0xF0F0 has a gap, 0x1F000
// reaches past 16 bits, 0xFF00 and 0x0FF0 overlap, and the last set is empty.
TEST(BmpDecode, MalformedInputsFailWithReasons) {
  const std::vector<std::array<uint8_t, 3>> two = {{0, 0, 0}, {1, 1, 1}};
  const std::vector<std::pair<DibShape, std::string>> cases = {
      {{40, 1, 1, 8, 0, {}, two, {2, 0, 0, 0}}, "palette index out of range"},
      {{40, 2, 1, 8, 1, {}, two, {2, 5, 0, 1}}, "palette index out of range"},
      {{40, 2, 1, 8, 1, {}, two, {2, 1}}, "unexpected end of data"},
      {{40, 2, 1, 8, 1, {}, two, {0, 5, 1}}, "unexpected end of data"},
      {{40, 2, -1, 8, 1, {}, two, {2, 1, 0, 1}}, "top-down run-length encoded bitmap"},
      {{40, 2, 1, 24, 0, {}, {}, {1, 2, 3, 4, 5, 6}}, "unexpected end of data"},
      {{40, 1, 1, 24, 1, {}, {}, {0, 0, 0, 0}}, "invalid compression"},
      {{40, 1, 1, 24, 9, {}, {}, {0, 0, 0, 0}}, "invalid compression"},
      {{40, 1, 1, 7, 0, {}, {}, {0, 0, 0, 0}}, "invalid bit count"},
      {{40, 0, 1, 24, 0, {}, {}, {}}, "invalid image size"},
      {{40, -1, 1, 24, 0, {}, {}, {}}, "invalid image size"},
      {{40, 1, 0, 24, 0, {}, {}, {}}, "invalid image size"},
      {{40, 1, 1, 16, 3, {0xF0F0, 0, 0}, {}, {0, 0, 0, 0}}, "invalid bit masks"},
      {{40, 1, 1, 16, 3, {0xF000, 0x1F000, 0}, {}, {0, 0, 0, 0}}, "invalid bit masks"},
      {{40, 1, 1, 16, 3, {0xFF00, 0x0FF0, 0}, {}, {0, 0, 0, 0}}, "invalid bit masks"},
      {{40, 1, 1, 16, 3, {0, 0, 0}, {}, {0, 0, 0, 0}}, "invalid bit masks"},
      {{44, 1, 1, 24, 0, {}, {}, {0, 0, 0, 0}}, "invalid header size"},
  };
  for (const auto& [shape, reason] : cases) {
    SCOPED_TRACE(reason);
    auto result = decode_with(decode_bmp, make_bmp(shape));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text, "Format error decoding Bmp: " + reason);
  }

  Bytes planes = make_bmp({40, 1, 1, 24, 0, {}, {}, {0, 0, 0, 0}});
  // The plane count sits 12 bytes into the info header, which follows the 14-byte file header. It
  // is patched in afterwards because the shape's initialiser has no value for it.
  planes[14 + 12] = 2;
  auto bad_planes = decode_with(decode_bmp, planes);
  ASSERT_FALSE(bad_planes.ok());
  EXPECT_EQ(bad_planes.error().text, "Format error decoding Bmp: invalid number of planes");

  Bytes offset = make_bmp({40, 1, 1, 24, 0, {}, {}, {0, 0, 0, 0}});
  // Byte 10 is the low byte of the pixel data offset. The file has only 14 + 40 + 4 = 58 bytes, so
  // 200 points past its end.
  offset[10] = 200;
  auto bad_offset = decode_with(decode_bmp, offset);
  ASSERT_FALSE(bad_offset.ok());
  EXPECT_EQ(bad_offset.error().text, "Format error decoding Bmp: invalid pixel data offset");
}

// These are recognised forms, so they must give the unsupported-feature text and not a format
// error. The embedded images carry a bit count of 0, which must not be reported as an invalid bit
// count.
TEST(BmpDecode, EmbeddedImagesAndOs2HeadersAreUnsupported) {
  for (const auto& [shape, feature] : std::vector<std::pair<DibShape, std::string>>{
           {{40, 1, 1, 0, 4, {}, {}, {0xFF, 0xD8}}, "embedded JPEG"},
           {{40, 1, 1, 0, 5, {}, {}, {0x89, 'P'}}, "embedded PNG"},
           {{64, 1, 1, 24, 0, {}, {}, {0, 0, 0, 0}}, "OS/2 2.x bitmap header"}}) {
    auto result = decode_with(decode_bmp, make_bmp(shape));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text,
              "The decoder for Bmp does not support the format features " + feature);
  }
}

// No pixel bytes follow these headers, so getting the memory error instead of "unexpected end of
// data" shows that the limit is checked before pixels are read. The first size alone needs 30 GB.
// INT32_MIN has no positive int32_t counterpart, and with INT32_MAX columns of three bytes the
// total exceeds a signed 64-bit integer, though it still fits an unsigned one.
TEST(BmpDecode, OversizedHeadersHitTheMemoryLimitBeforeAllocating) {
  for (const auto& [width, height] : std::vector<std::pair<int32_t, int32_t>>{
           {100000, 100000}, {INT32_MAX, INT32_MAX}, {INT32_MAX, INT32_MIN}}) {
    SCOPED_TRACE(width);
    testing::expect_over_memory_limit(decode_bmp, make_bmp({40, width, height, 24, 0, {}, {}, {}}));
  }
}

}  // namespace
}  // namespace imgbind::codec
