/*
 * Encodes images as WebP and decodes them with libwebp to check pixels, alpha and the limits on
 * quality and size. Lossless output is compared exactly, lossy output only by its alpha and header
 * fields. The tests also pin down how failures show up: the lossy path returns a successful result
 * without data, while the lossless path returns an error.
 */
#include <gtest/gtest.h>
#include <webp/decode.h>

#include <algorithm>
#include <vector>

#include "encode_support.h"

namespace imgbind::transformer {
namespace {

using imgbind::testing::encode_ok;
using imgbind::testing::make_image;

// A failed read leaves the sizes at 0 and rgba empty, so the checks on them fail without a
// separate flag.
struct WebpRead {
  int width = 0;
  int height = 0;
  bool alpha = false;
  std::vector<uint8_t> rgba;
};

WebpRead read_webp(const std::vector<uint8_t>& bytes) {
  WebpRead out;
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) return out;
  // Taken from the bitstream features because the decoded buffer has four channels whether or not
  // the file has alpha.
  out.alpha = features.has_alpha != 0;
  uint8_t* rgba = WebPDecodeRGBA(bytes.data(), bytes.size(), &out.width, &out.height);
  if (rgba != nullptr) {
    out.rgba.assign(rgba, rgba + static_cast<size_t>(out.width) * out.height * 4);
    // The buffer belongs to libwebp and must go back through WebPFree, after the copy.
    WebPFree(rgba);
  }
  return out;
}

// The image as RGBA, grey replicated and alpha 255 where it has none.
std::vector<uint8_t> as_rgba(const DecodedImage& image) {
  std::vector<uint8_t> out;
  const unsigned ch = channel_count(image.layout);
  for (size_t p = 0; p < static_cast<size_t>(image.width) * image.height; ++p) {
    auto s = [&](unsigned c) { return imgbind::testing::sample8(image, p * ch + c); };
    const bool grey = ch <= 2;
    // The 255 is typed because a plain int would make the whole conditional an int, which the
    // braced list of bytes does not accept.
    out.insert(out.end(), {s(0), grey ? s(0) : s(1), grey ? s(0) : s(2),
                           ch == 2 ? s(1) : (ch == 4 ? s(3) : uint8_t{255})});
  }
  return out;
}

TEST(EncodeWebp, LosslessIsExactForRgbAndRgba) {
  for (ColorType layout : {ColorType::Rgb8, ColorType::Rgba8}) {
    SCOPED_TRACE(color_type_name(layout));
    const DecodedImage image = make_image(layout, 23, 13);
    auto out = encode_output(image, output::WebpLossless{});
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->kind(), EncodedOutput::Kind::WebpBytes);
    const WebpRead got = read_webp(imgbind::testing::bytes_of(*out));
    EXPECT_EQ(got.width, 23);
    EXPECT_EQ(got.height, 13);
    EXPECT_EQ(got.alpha, layout == ColorType::Rgba8);
    // The one-call encoder may change the colour of fully transparent pixels.
    auto want = as_rgba(image);
    // The loop below indexes got.rgba by the size of want, so a mismatch has to stop the test
    // first.
    ASSERT_EQ(got.rgba.size(), want.size());
    for (size_t i = 0; i < want.size(); i += 4) {
      // Takes over the decoded colour where alpha is 0; the alpha itself is still compared.
      if (want[i + 3] == 0) std::copy_n(&got.rgba[i], 3, &want[i]);
    }
    EXPECT_EQ(got.rgba, want);
  }
}

TEST(EncodeWebp, LossyTakesGreyAndKeepsAlpha) {
  for (ColorType layout : {ColorType::L8, ColorType::La8, ColorType::Rgb8, ColorType::Rgba8}) {
    SCOPED_TRACE(color_type_name(layout));
    DecodedImage image = make_image(layout, 32, 16);
    const WebpRead got = read_webp(encode_ok(image, output::Webp{100}));
    ASSERT_EQ(got.width, 32);
    ASSERT_EQ(got.height, 16);
    EXPECT_EQ(got.alpha, has_alpha(layout));
    // Alpha is stored losslessly beside the lossy colour.
    const auto want = as_rgba(image);
    // Starts at byte 3 and steps by 4 to visit alpha only. Layouts without alpha expect 255
    // throughout.
    for (size_t i = 3; i < want.size(); i += 4) ASSERT_EQ(got.rgba[i], want[i]) << i;
  }
}

TEST(EncodeWebp, LossyQualityIsPassedUnclamped) {
  const DecodedImage image = make_image(ColorType::Rgb8, 16, 16);
  for (uint32_t q : {0u, 1u, 90u, 100u}) EXPECT_FALSE(encode_ok(image, output::Webp{q}).empty());
  // Different bytes at 10 and 90 show that the quality really reaches the encoder.
  EXPECT_NE(encode_ok(image, output::Webp{10}), encode_ok(image, output::Webp{90}));
  // libwebp refuses: the output has no data, which the Buffer handover reports.
  for (uint32_t q : {101u, 256u, 0xFFFFFFFFu}) {
    auto out = encode_output(image, output::Webp{q});
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->kind(), EncodedOutput::Kind::WebpBytes);
    // Read through data() because bytes_of would turn the null into an empty vector.
    EXPECT_EQ(out->data(), nullptr);
  }
}

// A WebP side is at most 16383 pixels, so the tests stand on both sides of that limit.
TEST(EncodeWebp, SidesFromSixteenThousandThreeHundredAndEightyFourFail) {
  EXPECT_FALSE(encode_ok(make_image(ColorType::Rgb8, 16383, 1), output::WebpLossless{}).empty());
  auto lossy = encode_output(make_image(ColorType::L8, 1, 16384), output::Webp{});
  ASSERT_TRUE(lossy.ok());
  EXPECT_EQ(lossy->data(), nullptr);
  // Both shapes hold 16384 pixels, and 16384 × 3 = 49152, so the same message fits either one.
  for (auto [w, h] : {std::pair{16384u, 1u}, std::pair{1u, 16384u}}) {
    auto lossless = encode_output(make_image(ColorType::Rgb8, w, h), output::WebpLossless{});
    ASSERT_FALSE(lossless.ok());
    EXPECT_EQ(lossless.error().status, Status::GenericFailure);
    EXPECT_EQ(lossless.error().reason, "Encode lossless webp failed, 49152");
  }
}

}  // namespace
}  // namespace imgbind::transformer
