/*
 * Builds icon files in memory and runs them through decode_ico, checking which directory entry is
 * chosen, where alpha comes from, how embedded PNG data is handled and which error text is
 * returned. The helpers stack: sized_dib calls icon_dib for a bitmap payload, and make_ico wraps
 * such payloads in a directory. The directory fields are set separately from the payload, so a
 * test can declare one size and store another. Expected pixels are listed top row first, while
 * bitmap payloads store the bottom row first.
 */
#include <gtest/gtest.h>

#include "codec/decoders.h"
#include "codec_test_support.h"
#include "dib_test_support.h"
#include "png_reference.h"

namespace imgbind::codec {
namespace {

using testing::Bytes;
using testing::decode_with;
using testing::DibShape;
using testing::make_dib;
using testing::samples_of;

// One directory record and its payload. Nothing ties the declared size or depth to the header
// inside `data`, and the selection tests rely on that freedom.
struct IconEntry {
  uint8_t width;  // 0 stands for 256
  uint8_t height;
  uint16_t bit_count;
  Bytes data;
};

// Payloads follow the directory back to back in entry order. The first one starts after the 6-byte
// header and 16 bytes per record, so with two entries it sits at offset 38. Each later offset
// grows by the sizes before it, so the two loops must walk the entries in the same order.
Bytes make_ico(const std::vector<IconEntry>& entries, uint16_t type = 1) {
  testing::ByteWriter w;
  w.u16(0).u16(type).u16(static_cast<uint16_t>(entries.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * entries.size());
  for (const auto& e : entries) {
    w.u8(e.width).u8(e.height).u8(0).u8(0).u16(1).u16(e.bit_count);
    w.u32(static_cast<uint32_t>(e.data.size())).u32(offset);
    offset += static_cast<uint32_t>(e.data.size());
  }
  for (const auto& e : entries) w.append(e.data);
  return w.bytes;
}

// An icon DIB: `rows` of pixel bytes (bottom row first) and AND mask rows, height doubled.
Bytes icon_dib(int32_t width, int32_t height, uint16_t bits, Bytes pixels, const Bytes& mask) {
  // The mask goes straight after the pixel rows, with no padding added here, so callers pass rows
  // already padded to 4 bytes. An empty mask yields a bitmap whose data ends with the pixels.
  pixels.insert(pixels.end(), mask.begin(), mask.end());
  return make_dib({40, width, height * 2, bits, 0, {}, {}, std::move(pixels)}).bytes;
}

// A 24-bit icon of `width` × 1 grey pixels with a fully opaque mask.
Bytes sized_dib(int32_t width) {
  // Rows are rounded up to a multiple of 4 bytes: widths 1, 2 and 3 need 3, 6 and 9 bytes and get
  // 4, 8 and 12.
  Bytes pixels(static_cast<size_t>((width * 3 + 3) / 4 * 4), 0x80);
  return icon_dib(width, 1, 24, pixels, {0, 0, 0, 0});
}

TEST(IcoDecode, CorpusFolder) {
  // The manifest gives the size of a file's first entry; the decoder returns its largest.
  testing::sweep_corpus("ico", decode_ico, SourceFormat::Ico,
                        {{"ico/python.ico", {"ok", "48x48"}}});
}

TEST(IcoDecode, ChoosesTheLargestThenDeepestEntry) {
  struct Case {
    const char* name;
    std::vector<IconEntry> entries;
    uint32_t chosen_width;
  };
  // Payload widths act as tags. The entry declared as 32×32 may hold a bitmap one or two pixels
  // wide, so the decoded width tells which entry was picked, whatever the directory says.
  const std::vector<Case> cases = {
      {"largest area wins", {{16, 16, 32, sized_dib(1)}, {32, 32, 8, sized_dib(2)}}, 2},
      {"deeper entry among equals",
       {{32, 32, 4, sized_dib(1)}, {32, 32, 24, sized_dib(2)}, {32, 32, 8, sized_dib(3)}},
       2},
      {"0 in the directory means 256", {{255, 255, 32, sized_dib(1)}, {0, 0, 8, sized_dib(2)}}, 2},
      {"first among identical entries", {{8, 8, 8, sized_dib(1)}, {8, 8, 8, sized_dib(2)}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = decode_with(decode_ico, make_ico(c.entries));
    ASSERT_TRUE(image.ok()) << image.error().text;
    EXPECT_EQ(image->width, c.chosen_width);
  }
}

TEST(IcoDecode, AndMaskGivesAlphaOnlyWhenThePixelsHaveNone) {
  // 2×2, bottom row first; mask rows are 4 bytes each.
  const Bytes bgr = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  // Mask rows are bottom first as well, with the leftmost pixel in the top bit. 0x80 hides x = 0
  // of the bottom row and 0x40 hides x = 1 of the top row, which gives the alphas 255, 0 for the
  // top and 0, 255 for the bottom.
  const Bytes mask = {0x80, 0, 0, 0, 0x40, 0, 0, 0};
  auto masked = decode_with(decode_ico, make_ico({{2, 2, 24, icon_dib(2, 2, 24, bgr, mask)}}));
  ASSERT_TRUE(masked.ok()) << masked.error().text;
  EXPECT_EQ(masked->layout, ColorType::Rgba8);
  EXPECT_EQ(samples_of<uint8_t>(*masked),
            (std::vector<uint8_t>{9, 8, 7, 255, 12, 11, 10, 0, 3, 2, 1, 0, 6, 5, 4, 255}));

  // 32-bit pixels keep their own alpha; the mask is not even needed.
  const Bytes bgra = {1, 2, 3, 40, 4, 5, 6, 50};
  auto own = decode_with(decode_ico, make_ico({{2, 1, 32, icon_dib(2, 1, 32, bgra, {})}}));
  ASSERT_TRUE(own.ok()) << own.error().text;
  EXPECT_EQ(samples_of<uint8_t>(*own), (std::vector<uint8_t>{3, 2, 1, 40, 6, 5, 4, 50}));

  // Alpha that is 0 everywhere is no alpha: the mask decides.
  const Bytes clear = {1, 2, 3, 0, 4, 5, 6, 0};
  // Mask byte 0x40 has its second bit set, so the first pixel becomes 255 and the second 0.
  auto fallback =
      decode_with(decode_ico, make_ico({{2, 1, 32, icon_dib(2, 1, 32, clear, {0x40, 0, 0, 0})}}));
  ASSERT_TRUE(fallback.ok()) << fallback.error().text;
  EXPECT_EQ(samples_of<uint8_t>(*fallback), (std::vector<uint8_t>{3, 2, 1, 255, 6, 5, 4, 0}));
}

TEST(IcoDecode, PaletteEntriesUseTheSharedBitmapReader) {
  // The header height is 4 for an image of 2 rows because it counts the mask rows too. Nine 1-bit
  // pixels take 2 bytes, padded to 4 per row, so x = 8 lands in the second byte and tests the step
  // across a byte boundary.
  DibShape shape{40, 9, 4, 1, 0, {}, {{0, 0, 0}, {255, 255, 255}}, {}};
  shape.pixels = {0x80, 0x80, 0, 0, 0xFF, 0xFF, 0, 0,   // pixels, bottom row first
                  0,    0x80, 0, 0, 0,    0,    0, 0};  // mask
  auto image = decode_with(decode_ico, make_ico({{9, 2, 1, make_dib(shape).bytes}}));
  ASSERT_TRUE(image.ok()) << image.error().text;
  const auto px = samples_of<uint8_t>(*image);
  // A row is 9 × 4 = 36 bytes of RGBA, so byte 36 begins the bottom row, byte 40 is its x = 1, and
  // the last four bytes are its x = 8.
  ASSERT_EQ(px.size(), 9u * 2 * 4);
  EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 4),
            (std::vector<uint8_t>{255, 255, 255, 255}));
  // Bottom row: white at x = 0 and x = 8, the latter masked out.
  EXPECT_EQ(std::vector<uint8_t>(px.begin() + 36, px.begin() + 40),
            (std::vector<uint8_t>{255, 255, 255, 255}));
  EXPECT_EQ(std::vector<uint8_t>(px.begin() + 40, px.begin() + 44),
            (std::vector<uint8_t>{0, 0, 0, 255}));
  EXPECT_EQ(std::vector<uint8_t>(px.end() - 4, px.end()), (std::vector<uint8_t>{255, 255, 255, 0}));
}

TEST(IcoDecode, PngEntriesGoToThePngDecoder) {
  imgbind::testing::ImageToWrite rgba;
  rgba.width = 2;
  rgba.height = 1;
  rgba.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
  rgba.rows = {1, 2, 3, 4, 5, 6, 7, 8};
  const auto png = imgbind::testing::libpng_encode(rgba);
  ASSERT_TRUE(png.has_value());
  // The PNG entry wins because its 0 × 0 stands for 256 × 256. The result is still 2 pixels wide:
  // the size comes from the PNG data, not from the directory.
  auto image = decode_with(decode_ico, make_ico({{32, 32, 32, sized_dib(3)}, {0, 0, 32, *png}}));
  ASSERT_TRUE(image.ok()) << image.error().text;
  EXPECT_EQ(image->layout, ColorType::Rgba8);
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(samples_of<uint8_t>(*image), rgba.rows);
}

TEST(IcoDecode, MalformedInputsFail) {
  const Bytes ok_dib = sized_dib(1);
  Bytes short_entry = make_ico({{1, 1, 24, ok_dib}});
  // Dropping the last byte leaves the directory promising one byte more than the file holds.
  short_entry.pop_back();
  // 24-bit pixels carry no alpha, so the mask is needed here, unlike in the 32-bit case above that
  // decodes without one.
  Bytes no_mask = make_ico({{1, 1, 24, icon_dib(1, 1, 24, {1, 2, 3, 0}, {})}});
  Bytes rle =
      make_ico({{1, 1, 8, make_dib({40, 1, 2, 8, 1, {}, {{0, 0, 0}}, {1, 0, 0, 1}}).bytes}});
  // The six-byte case declares two entries and then ends, so it fails as truncated, whereas a
  // directory with a count of zero is invalid.
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {make_ico({}), "Format error decoding Ico: invalid directory"},
      {make_ico({{1, 1, 24, ok_dib}}, 3), "Format error decoding Ico: invalid directory"},
      {Bytes{0, 0, 1, 0, 2, 0}, "Format error decoding Ico: truncated directory"},
      {short_entry, "Format error decoding Ico: truncated image data"},
      {no_mask, "Format error decoding Ico: unexpected end of data"},
      {make_ico({{1, 1, 24, ok_dib}}, 2),
       "The decoder for Ico does not support the format features cursor"},
      {rle, "The decoder for Ico does not support the format features run-length encoded icon"},
  };
  testing::expect_rejections(decode_ico, cases);
}

TEST(IcoDecode, OversizedBitmapHeadersHitTheMemoryLimitBeforeAllocating) {
  for (const auto& [width, height] :
       std::vector<std::pair<int32_t, int32_t>>{{65535, 65535}, {INT32_MAX, INT32_MAX / 2}}) {
    SCOPED_TRACE(width);
    // The payload has no pixel bytes, so a decoder that looked for them first would report missing
    // data instead of the memory limit. The second height is INT32_MAX / 2 because icon_dib
    // doubles it: 1073741823 × 2 = 2147483646 still fits in int32_t.
    testing::expect_over_memory_limit(
        decode_ico, make_ico({{16, 16, 24, icon_dib(width, height, 24, {}, {})}}));
  }
}

}  // namespace
}  // namespace imgbind::codec
