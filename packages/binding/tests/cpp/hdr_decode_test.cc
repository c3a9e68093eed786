/*
 * Decodes small Radiance files assembled in memory and compares the float samples or the exact
 * error text. One helper joins header, resolution line and pixel bytes, so a test can spoil a
 * single part. The cases cover both scanline encodings, run-length by channel and flat with repeat
 * markers, then malformed input and sizes beyond the memory limit.
 */
#include <gtest/gtest.h>

#include "codec/decoders.h"
#include "codec_test_support.h"

namespace imgbind::codec {
namespace {

using testing::Bytes;
using testing::decode_with;
using testing::samples_of;
using testing::to_bytes;

// The header has to bring its own closing blank line, because the resolution line is appended
// straight after it. Only the resolution line gets its newline here.
Bytes hdr_file(std::string_view resolution, const Bytes& data,
               std::string_view header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n") {
  Bytes out = to_bytes(header);
  out.insert(out.end(), resolution.begin(), resolution.end());
  out.push_back('\n');
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

TEST(HdrDecode, CorpusFolder) { testing::sweep_corpus("hdr", decode_hdr, SourceFormat::Hdr); }

TEST(HdrDecode, RunLengthScanlineGivesMantissaTimesPowerOfTwo) {
  // Width 8, one channel after another: red one run, green literals, blue a run then
  // literals, exponent 129 (2^(129 − 136) = 1/128) as one run. A second, flat row has
  // exponent 0: black whatever the mantissas.
  const Bytes data = {2,    2,   0, 8,                       // marker and width
                      0x88, 128,                             // red
                      8,    0,   1, 2, 3,    4, 5,    6, 7,  // green
                      0x84, 64,  4, 1, 2,    3, 255,         // blue
                      0x88, 129,                             // exponent
                      2,    2,   0, 8, 0x88, 9, 0x88, 9, 0x88, 9, 0x88, 0};
  auto image = decode_with(decode_hdr, hdr_file("-Y 2 +X 8", data));
  ASSERT_TRUE(image.ok()) << image.error().text;
  EXPECT_EQ(image->layout, ColorType::Rgb32F);
  // A count byte above 128 is a run of count - 128 copies, and a smaller one announces that many
  // literals: 0x84 repeats 64 four times, then 4 introduces 1, 2, 3, 255.
  const auto px = samples_of<float>(*image);
  ASSERT_EQ(px.size(), 8u * 2 * 3);
  const float blue[8] = {64, 64, 64, 64, 1, 2, 3, 255};
  for (unsigned x = 0; x < 8; ++x) {
    SCOPED_TRACE(x);
    // Exact comparison works because dividing these small integers by 128 loses nothing in a
    // float: red is 128 / 128 = 1.
    EXPECT_EQ(px[x * 3], 1.0f);
    EXPECT_EQ(px[x * 3 + 1], static_cast<float>(x) / 128);
    EXPECT_EQ(px[x * 3 + 2], blue[x] / 128);
    // The second row starts at 8 x 3 = 24. Its mantissas of 9 would give tiny non-zero values if
    // exponent 0 were scaled like the others.
    for (unsigned c = 0; c < 3; ++c) EXPECT_EQ(px[24 + x * 3 + c], 0.0f);
  }
}

// Exponent 137 doubles the mantissas, so 128, 64, 32 become 256, 128, 64. The wide row is in the
// width range for run-length scanlines, but it does not start with 2 2 and is therefore read as
// flat pixels.
TEST(HdrDecode, FlatScanlinesAndOldStyleRuns) {
  // Width 3 is too narrow for run-length scanlines: one pixel, then 1 1 1 2 repeats it.
  auto narrow =
      decode_with(decode_hdr, hdr_file("-Y 1 +X 3", {128, 64, 32, 137, 1, 1, 1, 2}, "#?RGBE\n\n"));
  ASSERT_TRUE(narrow.ok()) << narrow.error().text;
  EXPECT_EQ(samples_of<float>(*narrow),
            (std::vector<float>{256, 128, 64, 256, 128, 64, 256, 128, 64}));

  // Two run markers in a row multiply: 1 + 1 × 256 copies after the first pixel.
  auto wide =
      decode_with(decode_hdr, hdr_file("-Y 1 +X 258", {1, 2, 3, 136, 1, 1, 1, 1, 1, 1, 1, 1}));
  ASSERT_TRUE(wide.ok()) << wide.error().text;
  const auto px = samples_of<float>(*wide);
  ASSERT_EQ(px.size(), 258u * 3);
  // Exponent 136 means a factor of 1, so blue stays 3 in the first pixel and in its 257 copies.
  for (unsigned x = 0; x < 258; ++x) ASSERT_EQ(px[x * 3 + 2], 3.0f) << x;
}

TEST(HdrDecode, MalformedAndUnsupportedInputs) {
  // Among the scanline cases, 0x89 asks for a run of 9 in a row of 8, and a count of 0 is refused.
  // A repeat marker fails as the first pixel, with nothing to repeat, and also when its 2 copies
  // exceed the 1 pixel left.
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {to_bytes("#?RADIANCE"), "Format error decoding Hdr: invalid signature"},
      {to_bytes("#?OTHER\n\n-Y 1 +X 1\n"), "Format error decoding Hdr: invalid signature"},
      {to_bytes("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n"),
       "Format error decoding Hdr: truncated header"},
      {hdr_file("-Y 1 +X 1", {}, "#?RADIANCE\nFORMAT=64-bit\n\n"),
       "Format error decoding Hdr: unknown pixel format"},
      {hdr_file("-Y 1 +X 1", {}, "#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n"),
       "The decoder for Hdr does not support the format features XYZE colour"},
      {hdr_file("+Y 1 +X 1", {1, 2, 3, 4}),
       "The decoder for Hdr does not support the format features orientation +Y 1 +X 1"},
      {hdr_file("-Y 0 +X 1", {}), "Format error decoding Hdr: invalid resolution line"},
      {hdr_file("-Y 1 +X", {}), "Format error decoding Hdr: invalid resolution line"},
      {hdr_file("-Y 1 +Z 1", {}), "Format error decoding Hdr: invalid resolution line"},
      {hdr_file("-Y 1 +X 8", {2, 2, 0, 9}), "Format error decoding Hdr: invalid scanline data"},
      {hdr_file("-Y 1 +X 8", {2, 2, 0, 8, 0x89, 1}),
       "Format error decoding Hdr: invalid scanline data"},
      {hdr_file("-Y 1 +X 8", {2, 2, 0, 8, 0, 1}),
       "Format error decoding Hdr: invalid scanline data"},
      {hdr_file("-Y 1 +X 2", {1, 1, 1, 2}), "Format error decoding Hdr: invalid scanline data"},
      {hdr_file("-Y 1 +X 2", {5, 5, 5, 5, 1, 1, 1, 2}),
       "Format error decoding Hdr: invalid scanline data"},
      {hdr_file("-Y 2 +X 1", {5, 5, 5, 5}), "Format error decoding Hdr: invalid scanline data"},
  };
  testing::expect_rejections(decode_hdr, cases);
}

TEST(HdrDecode, OversizedHeadersHitTheMemoryLimitBeforeAllocating) {
  // At 12 bytes a pixel the first size needs 120,000,000,000 bytes, and the second exceeds even 64
  // bits. The files carry no pixel data, so the size has to be checked before any scanline is
  // read, or a data error would come first.
  for (const char* resolution : {"-Y 100000 +X 100000", "-Y 4294967295 +X 4294967295"}) {
    SCOPED_TRACE(resolution);
    testing::expect_over_memory_limit(decode_hdr, hdr_file(resolution, {}));
  }
}

}  // namespace
}  // namespace imgbind::codec
