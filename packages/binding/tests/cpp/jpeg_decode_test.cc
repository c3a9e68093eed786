/*
 * Checks decode_jpeg against the corpus manifest, shortened files, reference pixels for
 * four-channel sources, memory limits and exact error texts. Tests that read corpus files start
 * with SKIP_WITHOUT_CORPUS, while those built on bare_header or literal bytes run without the
 * corpus. Decoded images are expected as either L8 or Rgb8, with CMYK sources converted to Rgb8.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "codec/decoders.h"
#include "codec_test_support.h"

namespace imgbind::codec {
namespace {

using test::corpus_entries;
using test::corpus_file;
using test::read_file;
using testing::decode_with;

// Shared by the manifest and truncation tests, so both sweep the same set of files.
std::vector<test::CorpusEntry> jpeg_entries() {
  return corpus_entries({"jpeg/", "exif/"}, {".jpg", ".jpeg"});
}

TEST(JpegDecode, CorpusHonoursManifest) {
  SKIP_WITHOUT_CORPUS();
  testing::VerdictChecks checks;
  checks.silent = true;
  checks.is_expected_error = testing::error_starting_with("Format error decoding Jpeg");
  checks.folder_layouts = {{"jpeg/gray/", ColorType::L8}, {"jpeg/cmyk/", ColorType::Rgb8}};
  checks.on_image = [](const auto&, const auto&, const DecodedImage& image) {
    EXPECT_TRUE(image.layout == ColorType::L8 || image.layout == ColorType::Rgb8);
  };
  testing::expect_manifest_verdicts(jpeg_entries(), decode_jpeg, checks);
}

TEST(JpegDecode, TruncatedCorpusFilesFailCleanlyOrKeepTheirSize) {
  SKIP_WITHOUT_CORPUS();
  testing::for_each_truncation(jpeg_entries(), decode_jpeg, 256 * 1024,
                               [](auto& full, auto& result) {
                                 // A shortened file may fail or decode, and both are accepted.
                                 // Sizes are compared just when both decodes succeeded, since
                                 // there is nothing to compare against if the whole file is itself
                                 // rejected.
                                 if (result.ok() && full.ok()) {
                                   EXPECT_EQ(result->width, full->width);
                                   EXPECT_EQ(result->height, full->height);
                                 }
                               });
}

// Expected colour at column x, row y, counted from the top left.
struct ReferencePixel {
  uint32_t x, y;
  std::array<uint8_t, 3> rgb;
};

// Reference values are djpeg's (libjpeg-turbo 2.1.5) PPM output for the same files.
TEST(JpegDecode, CmykAndYcckMatchTheReferenceDecoder) {
  SKIP_WITHOUT_CORPUS();
  struct Case {
    const char* path;
    std::array<double, 3> mean;
    std::vector<ReferencePixel> pixels;
  };
  // The two kinds of reference complement each other: single pixels catch local errors and swapped
  // channels, while the channel means catch a drift spread over the whole image.
  const std::vector<Case> cases = {
      // Adobe CMYK (transform 0).
      {"jpeg/cmyk/jpg-cmyk-1.jpg",
       {127.5, 127.5, 43.82},
       {{0, 0, {255, 255, 0}},
        {16, 16, {123, 123, 8}},
        {31, 31, {0, 0, 255}},
        {8, 24, {189, 58, 8}},
        {24, 8, {58, 189, 8}}}},
      // Adobe YCCK.
      {"jpeg/cmyk/pil_sample_cmyk.jpg",
       {30.23, 5.44, 7.39},
       {{0, 0, {255, 13, 25}},
        {49, 35, {169, 17, 22}},
        {63, 35, {120, 17, 22}},
        {63, 42, {65, 15, 19}},
        {50, 50, {1, 4, 5}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto result = decode_with(decode_jpeg, corpus_file(c.path));
    ASSERT_TRUE(result.ok()) << result.error().text;
    ASSERT_EQ(result->layout, ColorType::Rgb8);
    const auto& rgb = std::get<SampleVec<uint8_t>>(result->samples);
    for (const auto& p : c.pixels) {
      for (int ch = 0; ch < 3; ++ch) {
        // Samples are interleaved, three per pixel. A difference of 2 levels is tolerated so that
        // small rounding differences in the inverse transform or colour conversion do not fail the
        // test.
        EXPECT_NEAR(rgb[(size_t{p.y} * result->width + p.x) * 3 + ch], p.rgb[ch], 2)
            << "pixel " << p.x << "," << p.y << " channel " << ch;
      }
    }
    for (int ch = 0; ch < 3; ++ch) {
      double sum = 0;
      // Starting at the channel index and stepping by 3 visits one channel; the size divided by 3
      // is the pixel count.
      for (size_t i = ch; i < rgb.size(); i += 3) sum += rgb[i];
      EXPECT_NEAR(sum / (rgb.size() / 3), c.mean[ch], 0.5) << "channel " << ch;
    }
  }
}

// SOI, an 8-bit baseline frame header of the given size, a scan header, EOI: enough for
// the header to be read, no pixel data.
std::vector<uint8_t> bare_header(uint16_t width, uint16_t height) {
  // Sizes are stored high byte first, and height comes before width. The segment lengths count
  // their own two bytes: 0x11 is 17 = 2 + 1 + 2 + 2 + 1 + 3 × 3 for the frame header, and 0x0C is
  // 12 = 2 + 1 + 3 × 2 + 3 for the scan header. Adding or removing a component means changing both
  // lengths and both component counts.
  return {0xFF,
          0xD8,  // SOI
          0xFF,
          0xC0,
          0x00,
          0x11,
          0x08,  // SOF0
          uint8_t(height >> 8),
          uint8_t(height),
          uint8_t(width >> 8),
          uint8_t(width),
          0x03,
          0x01,
          0x11,
          0x00,
          0x02,
          0x11,
          0x00,
          0x03,
          0x11,
          0x00,  // components
          0xFF,
          0xDA,
          0x00,
          0x0C,
          0x03,
          0x01,
          0x00,
          0x02,
          0x00,
          0x03,
          0x00,  // SOS
          0x00,
          0x3F,
          0x00,  //
          0xFF,
          0xD9};  // EOI
}

TEST(JpegDecode, OversizedHeaderFailsBeforeAnyPixelBuffer) {
  // At three bytes per pixel this header asks for 65535 × 65535 × 3, about 12.9 billion bytes,
  // from an input of a few dozen bytes.
  testing::expect_over_memory_limit(decode_jpeg, bare_header(65535, 65535));
}

TEST(JpegDecode, AllowanceCoversImageAndCoefficientBuffers) {
  SKIP_WITHOUT_CORPUS();
  const auto baseline = corpus_file("jpeg/testorig.jpg");  // 227x149 RGB
  // The last argument is the size of the decoded RGB image, 101469 bytes.
  testing::expect_allowance_needed(decode_jpeg, baseline, 227 * 149 * 3);

  // A progressive file also needs all of its coefficients in memory.
  const auto progressive = corpus_file("jpeg/progressive/cat.jpg");  // 320x240
  // The limit of 230400 bytes is exactly the decoded RGB size. The failure therefore shows that
  // the coefficient buffers are charged against the same limit as the pixels.
  Limits pixels_only{320 * 240 * 3};
  auto no_room = decode_jpeg(progressive, pixels_only);
  ASSERT_FALSE(no_room.ok());
  EXPECT_EQ(no_room.error().text, "Memory limit exceeded");
  // The same file must decode through decode_with, which shows that the failure above came from
  // the limit and not from the file.
  EXPECT_TRUE(decode_with(decode_jpeg, progressive).ok());
}

TEST(JpegDecode, LibraryErrorsBecomeDecodingErrors) {
  // The size 8 × 8 in the last case is small enough that the memory limit does not get in first,
  // so decoding reaches the missing table.
  const std::vector<std::pair<std::vector<uint8_t>, std::string>> cases = {
      {{}, "Format error decoding Jpeg: Empty input file"},
      {{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A},
       "Format error decoding Jpeg: Not a JPEG file: starts with 0x89 0x50"},
      // The frame header is there but no quantisation table ever comes.
      {bare_header(8, 8), "Format error decoding Jpeg: Quantization table 0x00 was not defined"},
  };
  testing::expect_rejections(decode_jpeg, cases);
}

}  // namespace
}  // namespace imgbind::codec
