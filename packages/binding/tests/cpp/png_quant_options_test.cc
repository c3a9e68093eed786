/*
 * Runs quantize_png from file bytes to file bytes and checks which options it refuses, how a
 * missed quality floor is reported and what the finished file holds. The inputs are built in
 * memory with the helpers of png_quant_support.h, and two constant files serve the option tests.
 * Where the quantiser really has work to do, stderr is captured around the call, because the code
 * must report through its result and print nothing. The default-options test reads the output back
 * with the project's own chunk reader and decoder.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "codec/decoders.h"
#include "codec/png/reader.h"
#include "png_quant_support.h"

namespace imgbind::png {
namespace {

using namespace testing;

// More distinct colours than any palette holds.
const Bytes kGradient = rgba_png(64, 48, gradient_pixels(64, 48));
// Three colours: any quality is reachable.
const Bytes kThreeColours = rgba_png(3, 1, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0});

// One set of options that must be rejected; the name goes into the failure trace.
struct Refused {
  const char* name;
  PngQuantOptions options;
};

TEST(PngQuantOptions, RefusesSpeedsAndQualityRangesOutOfRangeWithTheBareName) {
  // Speed is judged as the full 32-bit number: the low byte of 257 is 1, a valid speed, yet 257
  // must fail. Qualities are cut to their low byte first, so 300 becomes 300 - 256 = 44 and then
  // fails for lying below the default minimum of 70.
  const std::vector<Refused> cases = {
      {"speed 0", quant_options({}, {}, 0)},
      {"speed 11", quant_options({}, {}, 11)},
      {"speed 257 (checked whole)", quant_options({}, {}, 257)},
      {"speed 2^32 - 1", quant_options({}, {}, 0xFFFFFFFFu)},
      {"maxQuality 101", quant_options({}, 101)},
      {"minQuality above maxQuality", quant_options(80, 70)},
      {"minQuality 100 against the default 99", quant_options(100, {})},
      {"maxQuality 300 acts as 44, below the default 70", quant_options({}, 300)},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = quantize_png(kThreeColours, c.options);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().status, Status::GenericFailure);
    EXPECT_EQ(out.error().reason, "VALUE_OUT_OF_RANGE");
  }
}

TEST(PngQuantOptions, UsesOnlyTheLowByteOfEachQuality) {
  // 356 has the low byte 100 and 300 has 44, so the first three ranges are 70 to 100, 44 to 99 and
  // 100 to 100. The last two use the lowest and highest speeds accepted, 1 and 10.
  for (const PngQuantOptions& options :
       {quant_options({}, 356), quant_options(300, {}), quant_options(356, 356),
        quant_options(0, 0, 1), quant_options({}, {}, 10)}) {
    auto out = quantize_png(kThreeColours, options);
    EXPECT_TRUE(out.ok()) << out.error().reason;
  }
}

TEST(PngQuantOptions, AQualityFloorThePaletteCannotReachFails) {
  ::testing::internal::CaptureStderr();
  auto out = quantize_png(kGradient, quant_options(100, 100));
  // Fetching the text also ends the capture, so it comes before an ASSERT that could leave the
  // test early.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().status, Status::GenericFailure);
  EXPECT_EQ(out.error().reason, "quantize failed QUALITY_TOO_LOW");
}

// Lists chunk names in file order. A read error ends the walk just as the end of the file does, so
// a caller must look for IEND at the back to know that the whole file was read.
std::vector<std::string> chunk_names(const Bytes& file) {
  auto reader = codec::png::ChunkReader::open(file);
  std::vector<std::string> names;
  if (!reader.ok()) return names;
  for (auto next = reader->next(); next.ok() && next.value(); next = reader->next()) {
    names.push_back(next.value()->name());
  }
  return names;
}

TEST(PngQuantOptions, ByDefaultGivesAPaletteFileOfTheSameSizeAndNothingElse) {
  // Built by hand because rgba_png writes no extra chunks. A row is 64 pixels of 4 bytes, hence
  // 256.
  Bytes input = PngBuilder()
                    .chunk("IHDR", ihdr(64, 48, 8, 6))
                    .chunk("tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'})
                    .chunk("gAMA", {0, 0, 0xB1, 0x8F})
                    .chunk("IDAT", zlib(unfiltered(gradient_pixels(64, 48), 256)))
                    .chunk("IEND", {})
                    .bytes;
  ::testing::internal::CaptureStderr();
  auto out = quantize_png(input, {});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(out.ok()) << out.error().reason;

  auto names = chunk_names(out.value());
  EXPECT_EQ(names.front(), "IHDR");
  EXPECT_EQ(names.back(), "IEND");
  for (const char* dropped : {"tEXt", "gAMA"}) {
    EXPECT_EQ(std::count(names.begin(), names.end(), dropped), 0) << dropped;
  }
  auto info = codec::png::read_png_info(out.value());
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->header.color, codec::png::ColorKind::Palette);
  EXPECT_EQ(info->header.width, 64u);
  EXPECT_EQ(info->header.height, 48u);

  codec::Limits limits;
  auto image = codec::decode_png(out.value(), limits);
  ASSERT_TRUE(image.ok());
  const auto& px = std::get<SampleVec<uint8_t>>(image->samples);
  std::set<uint32_t> colours;
  // Steps by four bytes because the gradient's alpha starts at 128: the palette keeps translucent
  // entries and the file decodes to RGBA.
  for (size_t i = 0; i + 3 < px.size(); i += 4) {
    colours.insert(uint32_t(px[i]) << 24 | px[i + 1] << 16 | px[i + 2] << 8 | px[i + 3]);
  }
  // More than 16 colours cannot come from a 4-bit palette, so this shows that the larger palette
  // is really used.
  EXPECT_GT(colours.size(), 16u);
  EXPECT_LE(colours.size(), 256u);
}

}  // namespace
}  // namespace imgbind::png
