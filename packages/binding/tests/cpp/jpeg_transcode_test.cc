/*
 * Runs JPEG files through transcode_jpeg_lossless and checks that the result decodes to the same
 * bytes as its input, carries no copied metadata segments, and reports failures with the library's
 * message. Pixel equality is judged by decoding both sides with decode_jpeg, because the
 * compressed bytes themselves may differ. Files that cannot be read are skipped in the pixel test,
 * so it still covers whatever is present.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codec/decoders.h"
#include "corpus.h"
#include "jpeg/transcode.h"

namespace imgbind::jpeg {
namespace {

using test::read_file;

// A failed decode is recorded by EXPECT_TRUE before the empty vector is returned. Two failed
// decodes would compare equal, but the test still fails.
std::vector<uint8_t> decoded_bytes(std::span<const uint8_t> jpeg) {
  codec::Limits limits;
  auto image = codec::decode_jpeg(jpeg, limits);
  EXPECT_TRUE(image.ok()) << (image.ok() ? "" : image.error().text);
  if (!image.ok()) return {};
  auto bytes = codec::image_bytes(image.value());
  return {bytes.begin(), bytes.end()};
}

// APP1 to APP15 but the Adobe APP14: EXIF, ICC and the like. The library writes JFIF
// APP0 and, for CMYK, Adobe APP14 by itself.
bool has_copied_app_marker(std::span<const uint8_t> jpeg) {
  // Starts at 2 to step over SOI, then hops from marker to marker. The condition i + 3 < size
  // keeps both length bytes readable.
  for (size_t i = 2; i + 3 < jpeg.size();) {
    if (jpeg[i] != 0xFF) return false;
    const uint8_t marker = jpeg[i + 1];
    if (marker >= 0xE1 && marker <= 0xEF && marker != 0xEE) return true;
    if (marker == 0xDA) return false;  // entropy data follows
    // The stored length includes its own two bytes but not the marker, so a segment of length 16
    // moves the position by 18.
    i += 2 + ((jpeg[i + 2] << 8) | jpeg[i + 3]);
  }
  return false;
}

TEST(JpegTranscode, KeepsPixelsAndDropsMarkers) {
  const std::string corpus = IMGBIND_CORPUS;
  const std::vector<std::string> files = {
      std::string(IMGBIND_FIXTURES) + "/testorig.jpg",
      std::string(IMGBIND_FIXTURES) + "/camera_exif.jpg",
      corpus + "/jpeg/gray/jpg-gray.jpg",
      corpus + "/jpeg/progressive/jpg-progressive.jpg",
      corpus + "/jpeg/misc/restarts.jpg",
      corpus + "/jpeg/testimgari.jpg",
      corpus + "/jpeg/cmyk/jpg-cmyk-1.jpg",
  };
  for (const std::string& path : files) {
    const auto input = read_file(path);
    if (input.empty()) continue;  // corpus absent
    // Both the unset option and an explicit false must keep the pixels.
    for (auto optimize : {std::optional<bool>{}, std::optional<bool>{false}}) {
      auto out = transcode_jpeg_lossless(input, optimize);
      ASSERT_TRUE(out.ok()) << path << ": " << out.error().reason;
      std::span<const uint8_t> bytes(out.value().data(), out.value().size());
      EXPECT_EQ(decoded_bytes(bytes), decoded_bytes(input)) << path;
      EXPECT_FALSE(has_copied_app_marker(bytes)) << path;
    }
  }
}

TEST(JpegTranscode, ReportsLibraryMessages) {
  struct Case {
    std::vector<uint8_t> input;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {{}, "Compress JPEG failed Empty input file"},
      {{0x89, 'P', 'N', 'G', 0, 0}, "Compress JPEG failed Not a JPEG file: starts with 0x89 0x50"},
  };
  for (const Case& c : cases) {
    auto out = transcode_jpeg_lossless(c.input, std::nullopt);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().status, Status::GenericFailure);
    EXPECT_EQ(out.error().reason, c.reason);
  }
  // A truncated scan only warns: the transcode completes.
  auto jpeg = read_file(std::string(IMGBIND_FIXTURES) + "/testorig.jpg");
  jpeg.resize(jpeg.size() / 2);
  EXPECT_TRUE(transcode_jpeg_lossless(jpeg, std::nullopt).ok());
}

TEST(JpegTranscode, RefusesHugeCoefficientMemory) {
  // SOI, then a baseline SOF0 claiming 30000 × 30000 with three components.
  std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0,    17,   8, 0x75, 0x30, 0x75, 0x30, 3,
                               1,    0x11, 0,    2,    0x11, 0,    3, 0x11, 0,    0xFF, 0xDA, 0,
                               12,   3,    1,    0,    2,    0x11, 3, 0x11, 0,    63,   0};
  // 0x7530 is 30000. With all components at full sampling that makes 30000 × 30000 × 3 = 2.7
  // billion coefficients, or 5.4 billion bytes at two bytes each. The input is 35 bytes long, so
  // the refusal has to rest on the header alone.
  auto out = transcode_jpeg_lossless(jpeg, std::nullopt);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().reason, "Compress JPEG failed Memory limit exceeded");
}

}  // namespace
}  // namespace imgbind::jpeg
