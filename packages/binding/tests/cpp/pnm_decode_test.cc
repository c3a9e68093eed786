/*
 * Feeds the PNM decoder short files written inline as strings, plus a corpus folder, and checks
 * the layout, size and samples that come back or the exact error text. Bitmaps, grey, RGB and PAM
 * inputs are covered in 8-bit and 16-bit form, including how samples are stretched to the full
 * range. The failure tests separate malformed input, unsupported PAM features and images over the
 * memory limit.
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
using namespace std::string_literals;

TEST(PnmDecode, CorpusFolder) { testing::sweep_corpus("pnm", decode_pnm, SourceFormat::Pnm); }

// The corpus holds the same picture written as text and as binary samples.
TEST(PnmDecode, CorpusPlainAndBinaryFilesAgree) {
  const auto dir = testing::corpus_dir() / "pnm";
  // The corpus is optional: without its folder the test is skipped, not failed.
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "corpus folder " << dir << " absent";
  for (const auto& [plain, binary] : {std::pair{"hopper_1bit_plain.pbm", "hopper_1bit.pbm"},
                                      std::pair{"hopper_8bit_plain.pgm", "hopper_8bit.pgm"},
                                      std::pair{"hopper_16bit_plain.pgm", "hopper_16bit.pgm"}}) {
    SCOPED_TRACE(plain);
    auto a = decode_with(decode_pnm, testing::read_file(dir / plain));
    auto b = decode_with(decode_pnm, testing::read_file(dir / binary));
    // Both results must hold an image before either is dereferenced below.
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a->layout, b->layout);
    EXPECT_TRUE(a->samples == b->samples);
  }
}

// One input with the image expected from it. The cases fill the fields by position, so their order
// matters.
struct Pnm8Case {
  const char* name;
  std::string input;
  ColorType layout;
  uint32_t width, height;
  std::vector<uint8_t> samples;
};

TEST(PnmDecode, EightBitLayoutsAndScaling) {
  // Samples scale as v * 255 / maxval, rounded: 1 of 2 gives 127.5, so 128, and 5 of 15 gives 85.
  // In the P4 case each 10-pixel row takes two bytes, the last six bits being padding: 80 40 sets
  // bits 0 and 9, which become black. A set bit is black in P1 and P4 but white in the PAM case.
  // Inputs with a zero byte need the `s` suffix, since a plain literal would end at that byte when
  // turned into a string.
  const std::vector<Pnm8Case> cases = {
      {"plain bitmap, 1 is black", "P1\n3 1\n1 0 1\n", ColorType::L8, 3, 1, {0, 255, 0}},
      {"plain bitmap digits without spaces", "P1 2 2 0110", ColorType::L8, 2, 2, {255, 0, 0, 255}},
      {"binary bitmap rows padded to bytes",
       "P4 10 2\n\x80\x40\x00\xC0"s,
       ColorType::L8,
       10,
       2,
       {0,   255, 255, 255, 255, 255, 255, 255, 255, 0,
        255, 255, 255, 255, 255, 255, 255, 255, 0,   0}},
      {"maxval 3 stretched to 255", "P2 4 1 3\n0 1 2 3\n", ColorType::L8, 4, 1, {0, 85, 170, 255}},
      {"maxval 2 rounds halves up", "P2 3 1 2 0 1 2", ColorType::L8, 3, 1, {0, 128, 255}},
      {"comments anywhere in the header",
       "P2# a\n2#b\n# c\n1 # d\n255\n7 8",
       ColorType::L8,
       2,
       1,
       {7, 8}},
      {"binary grey maxval 100", "P5 2 1 100\n\x00\x64"s, ColorType::L8, 2, 1, {0, 255}},
      {"binary rgb", "P6 1 1 255\nabc", ColorType::Rgb8, 1, 1, {'a', 'b', 'c'}},
      {"plain rgb", "P3 1 1 15 15 0 5", ColorType::Rgb8, 1, 1, {255, 0, 85}},
      {"pam grey+alpha",
       "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\n"
       "ENDHDR\nab",
       ColorType::La8,
       1,
       1,
       {'a', 'b'}},
      {"pam comments, no tuple type, depth 4",
       "P7\n# x\nWIDTH 1\nHEIGHT 1\n# y\nDEPTH 4\nMAXVAL 255\nENDHDR\nabcd",
       ColorType::Rgba8,
       1,
       1,
       {'a', 'b', 'c', 'd'}},
      {"pam black and white, 1 is white",
       "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n"
       "\x01\x00"s,
       ColorType::L8,
       2,
       1,
       {255, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = decode_with(decode_pnm, to_bytes(c.input));
    ASSERT_TRUE(image.ok()) << image.error().text;
    EXPECT_EQ(image->layout, c.layout);
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    EXPECT_EQ(samples_of<uint8_t>(*image), c.samples);
  }
}

TEST(PnmDecode, SixteenBitSamplesAreBigEndianAndScaled) {
  // The maximum is already 65535, so the samples come back unscaled and show the byte order alone:
  // 01 02 must read as 0x0102.
  auto full = decode_with(decode_pnm, to_bytes("P5 2 1 65535\n\x01\x02\xFF\xFE"s));
  ASSERT_TRUE(full.ok()) << full.error().text;
  EXPECT_EQ(full->layout, ColorType::L16);
  EXPECT_EQ(samples_of<uint16_t>(*full), (std::vector<uint16_t>{0x0102, 0xFFFE}));

  // (v × 65535 + 500) / 1000: 500 → 32768 after rounding.
  auto scaled = decode_with(decode_pnm, to_bytes("P3 1 1 1000\n0 500 1000\n"));
  ASSERT_TRUE(scaled.ok()) << scaled.error().text;
  EXPECT_EQ(scaled->layout, ColorType::Rgb16);
  EXPECT_EQ(samples_of<uint16_t>(*scaled), (std::vector<uint16_t>{0, 32768, 65535}));

  // A PAM maximum above 255 also means two bytes per sample. 0x0FFF is 4095, the maximum, and
  // becomes 65535; 0x0800 is 2048, and 2048 * 65535 / 4095 is just above 32775.5, so it rounds up
  // to 32776.
  auto pam = decode_with(
      decode_pnm, to_bytes("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 4095\nTUPLTYPE RGB\nENDHDR\n"
                           "\x0F\xFF\x00\x00\x08\x00"s));
  ASSERT_TRUE(pam.ok()) << pam.error().text;
  EXPECT_EQ(pam->layout, ColorType::Rgb16);
  EXPECT_EQ(samples_of<uint16_t>(*pam), (std::vector<uint16_t>{65535, 0, 32776}));
}

TEST(PnmDecode, MalformedInputsFailWithReasons) {
  // Several inputs sit just past a limit: 0x0B is 11 against a maximum of 10, 03 E9 is 1001
  // against 1000, 65536 is one above the largest maximum, and 4294967296 is one more than 32 bits
  // hold. "P632" and "P7 332" check that the magic number must be properly ended before the header
  // is read on.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"P2 2 1 3\n1 4\n", "sample value exceeds the maximum"},
      {"P5 1 1 10\n\x0B"s, "sample value exceeds the maximum"},
      {"P5 1 1 1000\n\x03\xE9"s, "sample value exceeds the maximum"},
      {"P6 2 2 255\nabc", "unexpected end of data"},
      {"P3 1 1 255 1 2", "unexpected end of data"},
      {"P1 2 1 1 2", "invalid bitmap digit"},
      {"P2 1 1 0 0", "invalid maximum sample value"},
      {"P2 1 1 65536 0", "invalid maximum sample value"},
      {"P2 0 1 255 ", "zero image size"},
      {"P6 -1 1 255 ", "invalid image size"},
      {"P6 4294967296 1 255 ", "invalid image size"},
      {"P632 32 255 ", "invalid header"},
      {"P7 332\n", "invalid header"},
      {"P7\nWIDTH 1\nHEIGHT 1\nMAXVAL 255\nENDHDR\n", "missing header field"},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\nabc",
       "depth does not match the tuple type"},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nCOLOR 1\nENDHDR\na", "invalid header line"},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\n", "truncated header"},
  };
  for (const auto& [input, reason] : cases) {
    SCOPED_TRACE(input);
    auto result = decode_with(decode_pnm, to_bytes(input));
    ASSERT_FALSE(result.ok());
    // The whole text is compared, so changing either the common prefix or a reason breaks these
    // cases.
    EXPECT_EQ(result.error().text, "Format error decoding Pnm: " + reason);
  }
}

TEST(PnmDecode, UnknownTupleTypesAreUnsupported) {
  // Depth 4 without a tuple type decodes as RGBA, so here it is the name CMYK that is refused.
  // These errors use a different text from malformed input.
  auto cmyk = decode_with(
      decode_pnm,
      to_bytes("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\nabcd"));
  ASSERT_FALSE(cmyk.ok());
  EXPECT_EQ(cmyk.error().text,
            "The decoder for Pnm does not support the format features tuple type CMYK");
  // With no tuple type to name, the message gives the depth instead.
  auto deep = decode_with(decode_pnm,
                          to_bytes("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\nabcde"));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().text, "The decoder for Pnm does not support the format features depth 5");
}

TEST(PnmDecode, OversizedHeadersHitTheMemoryLimitBeforeAllocating) {
  // The first header alone asks for 65535 * 65535 * 2 bytes, about 8.6 GB. For the P6 and P7
  // headers the byte count doesn't even fit in 64 bits, so a size calculation that wrapped could
  // slip under the limit.
  for (const std::string header :
       {"P5 65535 65535 65535\n", "P6 4294967295 4294967295 255\n", "P4 4294967295 4294967295\n",
        "P7\nWIDTH 4294967295\nHEIGHT 4294967295\nDEPTH 4\nMAXVAL 65535\nENDHDR\n"}) {
    SCOPED_TRACE(header);
    // Only a header is passed, with no samples after it, so the limit has to be applied before
    // missing data is reported.
    testing::expect_over_memory_limit(decode_pnm, to_bytes(header));
  }
}

}  // namespace
}  // namespace imgbind::codec
