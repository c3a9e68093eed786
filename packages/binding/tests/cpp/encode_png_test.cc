/*
 * Tests the PNG encoder through encode_output and the lower-level write_png directly. Files are
 * decoded again with read_png and compared with rows that png_rows derives from the source image.
 * Where decoded pixels can't show the difference, filter_bytes inflates the IDAT data itself and
 * returns the filter type chosen for each row. The direct writer tests cover what the image
 * layouts don't reach: palettes, packed 4-bit rows and split IDAT chunks.
 */
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/png/write/png_writer.h"
#include "encode_support.h"
#include "png_reference.h"

namespace imgbind::transformer {
namespace {

using imgbind::testing::encode_ok;
using imgbind::testing::make_image;
using imgbind::testing::PngRead;
using imgbind::testing::read_png;

// The rows a PNG of this image must hold: the samples, 16-bit ones big-endian.
std::vector<uint8_t> png_rows(const DecodedImage& image) {
  // The bytes start in native order. For 16-bit layouts each pair is then rewritten from the
  // sample's value, read from the image and not from this buffer, so the result is the same on any
  // host.
  std::vector<uint8_t> out = imgbind::testing::sample_bytes(image);
  if (bytes_per_sample(image.layout) == 2) {
    for (size_t i = 0; i < out.size() / 2; ++i) {
      const uint16_t v = imgbind::testing::sample16(image, i);
      out[2 * i] = static_cast<uint8_t>(v >> 8);
      out[2 * i + 1] = static_cast<uint8_t>(v);
    }
  }
  return out;
}

// The colour type follows from the channel count alone; bit depth is compared separately.
int expected_color_type(ColorType t) {
  switch (channel_count(t)) {
    case 1:
      return PNG_COLOR_TYPE_GRAY;
    case 2:
      return PNG_COLOR_TYPE_GRAY_ALPHA;
    case 3:
      return PNG_COLOR_TYPE_RGB;
    default:
      return PNG_COLOR_TYPE_RGB_ALPHA;
  }
}

// The filter type byte of every row, from the inflated IDAT stream.
std::vector<uint8_t> filter_bytes(const std::vector<uint8_t>& png, size_t row_bytes,
                                  uint32_t height) {
  std::vector<uint8_t> stream;
  // Starts behind the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the data and a
  // 4-byte checksum, so the next one begins 12 + length bytes further on.
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = load_u32be(&png[at]);
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) {
      // The data of all IDAT chunks forms one zlib stream, so the pieces must be joined in file
      // order before inflating.
      stream.insert(stream.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
    }
    at += 12 + length;
  }
  // Each row is preceded by its filter byte: a 9-pixel RGB row takes 27 + 1 = 28 bytes. This holds
  // for images that aren't interlaced.
  std::vector<uint8_t> raw((row_bytes + 1) * height);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  size_t got = 0;
  const auto r =
      libdeflate_zlib_decompress(d, stream.data(), stream.size(), raw.data(), raw.size(), &got);
  libdeflate_free_decompressor(d);
  EXPECT_EQ(r, LIBDEFLATE_SUCCESS);
  std::vector<uint8_t> types;
  for (uint32_t y = 0; y < height; ++y) types.push_back(raw[y * (row_bytes + 1)]);
  return types;
}

// The integer layouts. Float ones are missing because the PNG encoder refuses them.
constexpr ColorType kPngLayouts[] = {ColorType::L8,    ColorType::La8,   ColorType::Rgb8,
                                     ColorType::Rgba8, ColorType::L16,   ColorType::La16,
                                     ColorType::Rgb16, ColorType::Rgba16};
constexpr FilterType kFilters[] = {FilterType::NoFilter, FilterType::Sub,   FilterType::Up,
                                   FilterType::Avg,      FilterType::Paeth, FilterType::Adaptive};
constexpr CompressionType kLevels[] = {CompressionType::Default, CompressionType::Fast,
                                       CompressionType::Best};

TEST(EncodePng, EveryLayoutFilterAndLevelDecodesToTheSamePixels) {
  for (ColorType layout : kPngLayouts) {
    // At 1x1 no pixel has a neighbour to the left or above, so the filters run on their edge rules
    // alone. The larger sizes bring in ordinary neighbours and odd row lengths.
    for (auto [w, h] : {std::pair{1u, 1u}, std::pair{7u, 5u}, std::pair{33u, 17u}}) {
      const DecodedImage image = make_image(layout, w, h, w);
      const std::vector<uint8_t> expected = png_rows(image);
      for (CompressionType level : kLevels) {
        for (FilterType filter : kFilters) {
          SCOPED_TRACE(std::string(color_type_name(layout)) + " " + std::to_string(w) + "x" +
                       std::to_string(h) + " level " + std::to_string(int(level)) + " filter " +
                       std::to_string(int(filter)));
          // Filter and level may change the file but never the pixels, so the same expected rows
          // serve all 18 combinations.
          const PngRead got = read_png(encode_ok(image, output::Png{level, filter}));
          ASSERT_TRUE(got.ok);
          EXPECT_EQ(got.width, w);
          EXPECT_EQ(got.height, h);
          EXPECT_EQ(got.bit_depth, static_cast<int>(bytes_per_sample(layout) * 8));
          EXPECT_EQ(got.color_type, expected_color_type(layout));
          EXPECT_EQ(got.rows, expected);
        }
      }
    }
  }
}

TEST(EncodePng, SixteenBitSamplesAreWrittenMostSignificantByteFirst) {
  DecodedImage image = make_image(ColorType::La16, 1, 1);
  // The two bytes of each sample differ, so swapped bytes or swapped channels would show.
  std::get<SampleVec<uint16_t>>(image.samples) = {0x1234, 0xFE01};
  const PngRead got = read_png(encode_ok(image, output::Png{}));
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(got.rows, (std::vector<uint8_t>{0x12, 0x34, 0xFE, 0x01}));
}

TEST(EncodePng, DefaultsAreDefaultCompressionWithoutRowFilters) {
  const DecodedImage image = make_image(ColorType::Rgb8, 9, 6);
  const auto plain = encode_ok(image, output::Png{});
  EXPECT_EQ(plain, encode_ok(image, output::Png{CompressionType::Default, FilterType::NoFilter}));
  // 27 is the row length of 9 RGB pixels. Equal decoded pixels wouldn't reveal which filter was
  // used, hence the look at the raw filter bytes.
  EXPECT_EQ(filter_bytes(plain, 27, 6), std::vector<uint8_t>(6, 0));
  for (FilterType filter : {FilterType::Sub, FilterType::Up, FilterType::Avg, FilterType::Paeth}) {
    const auto png = encode_ok(image, output::Png{std::nullopt, filter});
    // The cast works because the values of these FilterType members equal the filter numbers
    // stored in a PNG, from 1 for Sub to 4 for Paeth.
    EXPECT_EQ(filter_bytes(png, 27, 6), std::vector<uint8_t>(6, static_cast<uint8_t>(filter)));
  }
}

TEST(EncodePng, AdaptiveTakesTheRowFilterWithTheSmallestSum) {
  constexpr uint32_t kWidth = 64;
  DecodedImage image = make_image(ColorType::L8, kWidth, 4);
  auto& s = std::get<SampleVec<uint8_t>>(image.samples);
  // The rows depend on each other, since Up, Average and Paeth look at the row above. Row 2 is all
  // zeros so that row 3 is judged on its left neighbours alone.
  for (uint32_t x = 0; x < kWidth; ++x) {
    s[x] = static_cast<uint8_t>(x);            // a ramp: Sub leaves ones
    s[kWidth + x] = static_cast<uint8_t>(x);   // the same again: Up leaves zeros
    s[2 * kWidth + x] = 0;                     // flat: nothing to gain, no filter
    s[3 * kWidth + x] = x < 8 ? 128 >> x : 0;  // halving: Average leaves one value
  }
  const auto png = encode_ok(image, output::Png{std::nullopt, FilterType::Adaptive});
  // Ties matter here. In row 0 Sub and Paeth both sum to 63, in row 1 Up and Paeth both reach 0,
  // and in row 2 no filter ties with Sub. The lowest filter number wins each time. In row 3
  // Average predicts half the left value, so 64 - 128 / 2 is 0 and just the first 128 remains.
  EXPECT_EQ(filter_bytes(png, kWidth, 4), (std::vector<uint8_t>{1, 2, 0, 3}));
  const PngRead got = read_png(png);
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(got.rows, png_rows(image));
}

TEST(PngWriter, WritesPalettesAndPackedRows) {
  const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  // Fewer alpha entries than colours is allowed: the third colour has none and counts as opaque.
  const std::vector<uint8_t> alpha = {0, 128};
  const std::vector<uint8_t> rows = {0x01, 0x20, 0x12, 0x00};  // 3 × 2 pixels, 4 bits each
  // Three 4-bit pixels fill 12 bits, so a row takes 2 bytes and its last four bits are padding.
  // The row 0x01 0x20 holds the indices 0, 1 and 2.
  codec::png::Header header{3, 2, 4, codec::png::ColorKind::Palette};
  codec::png::PngPalette palette{rgb, alpha};
  std::vector<uint8_t> out = {0xAA};  // appended after what is there
  auto written = codec::png::write_png(out, header, {rows.data(), 2, false},
                                       {6, codec::png::PngFilter::Adaptive}, &palette);
  ASSERT_TRUE(written.ok()) << written.error().text;
  EXPECT_EQ(out[0], 0xAA);
  // Skips the byte that was there before, since a PNG has to begin with its signature.
  const PngRead got = read_png(std::vector<uint8_t>(out.begin() + 1, out.end()));
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(got.color_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(got.bit_depth, 4);
  EXPECT_EQ(got.palette, rgb);
  EXPECT_EQ(got.alpha, alpha);
  EXPECT_EQ(got.rows, rows);

  // Palette rules: required for palette images, refused for the others; nothing written.
  out = {};
  // No palette is passed here. The output is emptied first and checked once after the three
  // refusals, so a partial write by any of them would be noticed.
  EXPECT_FALSE(codec::png::write_png(out, header, {rows.data(), 2, false}, {}).ok());
  // Four bits reach the indices 0 to 15, so 16 entries is the limit.
  const std::vector<uint8_t> seventeen(17 * 3, 0);  // more entries than 4 bits can index
  codec::png::PngPalette too_many{seventeen, {}};
  EXPECT_FALSE(codec::png::write_png(out, header, {rows.data(), 2, false}, {}, &too_many).ok());
  header.color = codec::png::ColorKind::Gray;
  EXPECT_FALSE(codec::png::write_png(out, header, {rows.data(), 2, false}, {}, &palette).ok());
  EXPECT_TRUE(out.empty());
}

TEST(PngWriter, SplitsTheStreamOverSeveralIdatChunks) {
  const DecodedImage image = make_image(ColorType::Rgba8, 20, 10);
  std::vector<uint8_t> out;
  codec::png::PngWriteOptions options;
  // A tiny limit forces many chunks: the unfiltered stream alone is 10 * (80 + 1) = 810 bytes, and
  // more than 70 compressed bytes already need over ten chunks of 7.
  options.max_idat_chunk = 7;
  auto written =
      codec::png::write_png(out, {20, 10, 8, codec::png::ColorKind::Rgba},
                            {static_cast<const uint8_t*>(image.data()), 80, false}, options);
  ASSERT_TRUE(written.ok());
  size_t idats = 0;
  for (size_t i = 0; i + 4 <= out.size(); ++i) idats += std::memcmp(&out[i], "IDAT", 4) == 0;
  EXPECT_GT(idats, 10u);
  // Decoding shows that the chunks join up to one stream again, which counting them can't.
  const PngRead got = read_png(out);
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(got.rows, png_rows(image));
}

}  // namespace
}  // namespace imgbind::transformer
