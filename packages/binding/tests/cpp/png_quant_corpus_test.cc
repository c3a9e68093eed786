/*
 * Runs the quantiser over the PNG corpus and over cut copies of the files it accepts. Output is
 * judged by expect_sound_output: 8-bit RGBA input must come back with the same size and few enough
 * colours, and other layouts byte for byte. Refusals are checked against what the corpus entry
 * expects.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "codec/decoders.h"
#include "codec/png/reader.h"
#include "corpus.h"
#include "png/quantise/quantize_png.h"

namespace imgbind::png {
namespace {

using Bytes = std::vector<uint8_t>;

const std::string kTooLow = "quantize failed QUALITY_TOO_LOW";

bool is_rgba8(const Bytes& file) {
  auto info = codec::png::read_png_info(file);
  return info.ok() && info->header.color == codec::png::ColorKind::Rgba &&
         info->header.bit_depth == 8;
}

// A quantised file must decode to the input's size in at most 256 colours; anything else
// must come back as it was.
void expect_sound_output(const Bytes& input, const Bytes& output) {
  if (!is_rgba8(input)) {
    EXPECT_TRUE(output == input) << "not returned unchanged";
    return;
  }
  // Not checked again, because is_rgba8 has just parsed the same bytes successfully.
  auto before = codec::png::read_png_info(input);
  codec::Limits limits;
  auto image = codec::decode_png(output, limits);
  ASSERT_TRUE(image.ok()) << image.error().text;
  EXPECT_EQ(image->width, before->header.width);
  EXPECT_EQ(image->height, before->header.height);
  std::set<uint32_t> colours;
  const auto* px = static_cast<const uint8_t*>(image->data());
  const unsigned step = bytes_per_pixel(image->layout);
  for (size_t i = 0; i + step <= image->byte_size(); i += step) {
    uint32_t c = 0;
    // Packs the bytes of one pixel into a single key, so a set of integers counts the distinct
    // colours, alpha included.
    for (unsigned k = 0; k < step; ++k) c = c << 8 | px[i + k];
    colours.insert(c);
  }
  EXPECT_LE(colours.size(), 256u);
}

TEST(PngQuantCorpus, EveryFileQuantisesOrFailsCleanly) {
  SKIP_WITHOUT_CORPUS();
  int quantised = 0;
  for (const test::CorpusEntry& entry : test::corpus_entries({"png/"}, {".png"})) {
    SCOPED_TRACE(entry.path);
    const Bytes input = test::corpus_file(entry.path);
    ::testing::internal::CaptureStderr();
    auto out = quantize_png(input, {});
    // The quantiser must report through its result and write nothing to stderr.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    if (entry.expect == "error") {
      EXPECT_FALSE(out.ok());
    }
    if (!out.ok()) {
      // A palette too poor for the default quality floor is no reading failure.
      if (out.error().reason == kTooLow) continue;
      // A refusal for another reason is a failure just for entries marked "ok"; whichever the
      // mark, the status must be InvalidArg.
      EXPECT_NE(entry.expect, "ok") << out.error().reason;
      EXPECT_EQ(out.error().status, Status::InvalidArg) << out.error().reason;
      continue;
    }
    expect_sound_output(input, out.value());
    quantised += is_rgba8(input);
    for (size_t cut : test::truncation_points(input.size())) {
      auto partial = quantize_png(std::span(input).first(cut), {});
      // A cut file may be refused. If it is accepted, the result is measured against the cut
      // bytes, not the whole file.
      if (partial.ok()) expect_sound_output(Bytes(input.begin(), input.begin() + cut), *partial);
    }
  }
  // Guards against a run in which everything was returned unchanged or refused, which would test
  // no quantising.
  EXPECT_GE(quantised, 3);
}

}  // namespace
}  // namespace imgbind::png
