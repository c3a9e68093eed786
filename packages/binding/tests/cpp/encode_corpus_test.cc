/*
 * Decodes the corpus AVIF files whose manifest row expects success and passes each picture of
 * moderate size to the encoders. The output is checked for success and for being non-empty, not
 * for its pixels. Picture size decides which encoders run and whether ICO may succeed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/avif/avif_decoder.h"
#include "corpus.h"
#include "encode_support.h"

namespace imgbind::transformer {
namespace {

std::vector<std::string> avif_files_expected_to_decode() {
  std::vector<std::string> out;
  for (const test::CorpusEntry& row : test::manifest_rows()) {
    if (row.format == "avif" && row.expect == "ok") out.push_back(row.path);
  }
  return out;
}

// Real pictures through every encoder: nothing may crash, leak or trip a sanitizer.
TEST(EncodeCorpus, DecodedAvifFilesGoThroughEveryEncoder) {
  SKIP_WITHOUT_CORPUS();
  AvifConfig fast;
  fast.speed = 10;
  fast.threads = 2;
  for (const std::string& path : avif_files_expected_to_decode()) {
    SCOPED_TRACE(path);
    const std::vector<uint8_t> bytes = test::corpus_file(path);
    auto image = codec::decode_avif(bytes);
    ASSERT_TRUE(image.ok()) << image.error().reason;
    // Widened before the multiplication, so large sides can't wrap in 32 bits and slip under the
    // size limits below.
    const uint64_t pixels = uint64_t{image->width} * image->height;
    if (pixels > 2'100'000) continue;  // the largest only slow the sweep down
    std::vector<OutputFormat> formats = {output::Png{}, output::Jpeg{},     output::Webp{75},
                                         output::Bmp{}, output::Tiff{},     output::Pnm{},
                                         output::Tga{}, output::RawPixels{}};
    // The slow encoders see the small pictures only.
    if (pixels <= 160 * 160) {
      formats.push_back(output::WebpLossless{});
      formats.push_back(output::Avif{fast});
    }
    for (const OutputFormat& format : formats) {
      auto out = encode_output(*image, format);
      // The index is the position of the format in the OutputFormat variant, which identifies the
      // failing encoder.
      ASSERT_TRUE(out.ok()) << format.index() << ": " << out.error().reason;
      EXPECT_GT(out->size(), 0u) << format.index();
    }
    // ICO stands apart from the loop because refusal is the right answer once a side exceeds 256.
    auto ico = encode_output(*image, output::Ico{});
    EXPECT_EQ(ico.ok(), image->width <= 256 && image->height <= 256);
  }
}

}  // namespace
}  // namespace imgbind::transformer
