/*
 * Tests AVIF encoding at three depths: how a config becomes encoder settings, how a quality
 * becomes a quantizer, and what libavif reads back from a finished file. The tests build a config
 * with config or fast, encode a generated image through encode, and hand the bytes to read_avif
 * for its plane facts and 8-bit RGB pixels. Some tests compare whole files to show that two
 * configs mean the same, so they depend on equal input giving equal bytes.
 */
#include <avif/avif.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "codec/encoders.h"
#include "encode_support.h"

namespace imgbind::transformer {
namespace {

using imgbind::testing::make_image;

// The chroma argument defaults to absent, so callers that leave it out also exercise the encoder's
// own choice of subsampling.
AvifConfig config(std::optional<uint32_t> quality, std::optional<uint32_t> alpha,
                  std::optional<uint32_t> speed, std::optional<uint32_t> threads,
                  std::optional<ChromaSubsampling> chroma = std::nullopt) {
  AvifConfig c;
  c.quality = quality;
  c.alpha_quality = alpha;
  c.speed = speed;
  c.threads = threads;
  c.chroma_subsampling = chroma;
  return c;
}

TEST(EncodeAvif, SettingsKeepTheLowEightBitsThenClampOrDefault) {
  const long cpus = sysconf(_SC_NPROCESSORS_CONF);
  // sysconf returns -1 when it can't tell, and the clamp turns that into one thread. A 128-CPU
  // machine expects 64.
  const int default_threads = static_cast<int>(std::clamp<long>(cpus, 1, 64));
  const codec::AvifSettings absent = codec::avif_settings(std::nullopt);
  EXPECT_EQ(absent.quality, 80);
  EXPECT_EQ(absent.alpha_quality, 90);
  EXPECT_EQ(absent.speed, 5);
  EXPECT_EQ(absent.threads, default_threads);
  EXPECT_EQ(absent.subsampling, ChromaSubsampling::Yuv444);

  struct Case {
    AvifConfig in;
    int quality, alpha, speed, threads;
  };
  // Quality, alpha and speed are cut to eight bits before the upper bound applies: 356 becomes
  // 100, 300 becomes 44, and 256 becomes 0 rather than the maximum. A speed of 300 also becomes 44
  // and is then capped at 10. Threads end up between 1 and 64, so an explicit 0 means one thread
  // and not the default.
  const Case cases[] = {
      {config(356, 356, 300, 0), 100, 100, 10, 1},
      {config(256, 256, 256, 1), 0, 0, 0, 1},
      {config(300, 44, 3, 8), 44, 44, 3, 8},
      {config(101, 100, 11, 64), 100, 100, 10, 64},
      {config(1, 0, 10, 1000), 1, 0, 10, 64},
      {config(std::nullopt, std::nullopt, std::nullopt, 0xFFFFFFFFu), 80, 90, 5, 64},
  };
  for (const Case& c : cases) {
    const codec::AvifSettings s = codec::avif_settings(c.in);
    EXPECT_EQ(s.quality, c.quality);
    EXPECT_EQ(s.alpha_quality, c.alpha);
    EXPECT_EQ(s.speed, c.speed);
    EXPECT_EQ(s.threads, c.threads);
  }
  EXPECT_EQ(codec::avif_settings(config({}, {}, {}, {}, ChromaSubsampling::Yuv420)).subsampling,
            ChromaSubsampling::Yuv420);
}

// The scale runs backwards, with 0 as the best quantizer. The expected values follow (100 -
// quality) * 63 / 100 rounded to nearest: 80 gives 12.6 and so 13, 50 gives 31.5 and so 32.
TEST(EncodeAvif, QualityBecomesAQuantizer) {
  EXPECT_EQ(codec::avif_quantizer(100), 0);
  EXPECT_EQ(codec::avif_quantizer(90), 6);
  EXPECT_EQ(codec::avif_quantizer(80), 13);
  EXPECT_EQ(codec::avif_quantizer(50), 32);
  EXPECT_EQ(codec::avif_quantizer(1), 62);
  EXPECT_EQ(codec::avif_quantizer(0), 63);
}

struct AvifRead {
  bool ok = false;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 0;
  bool alpha = false;
  avifPixelFormat format = AVIF_PIXEL_FORMAT_NONE;
  std::vector<uint8_t> rgb;
};

// The ok flag stays false when either the parse or the RGB conversion fails, so tests assert it
// before they trust the pixels.
AvifRead read_avif(const std::vector<uint8_t>& bytes) {
  AvifRead out;
  avifDecoder* decoder = avifDecoderCreate();
  avifImage* image = avifImageCreateEmpty();
  if (avifDecoderReadMemory(decoder, image, bytes.data(), bytes.size()) == AVIF_RESULT_OK) {
    out.width = image->width;
    out.height = image->height;
    out.depth = image->depth;
    out.alpha = image->alphaPlane != nullptr;
    out.format = image->yuvFormat;
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image);
    // Three 8-bit channels are requested whatever the file holds. A row is then width * 3 bytes
    // without padding, which lets the result be compared sample by sample with an Rgb8 image.
    rgb.format = AVIF_RGB_FORMAT_RGB;
    rgb.depth = 8;
    avifRGBImageAllocatePixels(&rgb);
    out.ok = avifImageYUVToRGB(image, &rgb) == AVIF_RESULT_OK;
    // The pixels must be copied out before the next call frees them.
    out.rgb.assign(rgb.pixels, rgb.pixels + rgb.rowBytes * rgb.height);
    avifRGBImageFreePixels(&rgb);
  }
  avifImageDestroy(image);
  avifDecoderDestroy(decoder);
  return out;
}

std::vector<uint8_t> encode(const DecodedImage& image, const std::optional<AvifConfig>& c) {
  return imgbind::testing::encode_ok(image, output::Avif{c});
}

// Speed 10 with one thread keeps the many encodes here short; alpha quality stays unset and takes
// its default.
AvifConfig fast(uint32_t quality) { return config(quality, std::nullopt, 10, 1); }

TEST(EncodeAvif, OnlyRgba8KeepsItsAlpha) {
  for (ColorType layout : imgbind::testing::kAllLayouts) {
    SCOPED_TRACE(color_type_name(layout));
    const AvifRead got = read_avif(encode(make_image(layout, 12, 8), fast(60)));
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.width, 12u);
    EXPECT_EQ(got.height, 8u);
    EXPECT_EQ(got.depth, 8u);
    // La8 and the wider layouts with alpha come back opaque, so a change that starts to keep their
    // alpha fails here.
    EXPECT_EQ(got.alpha, layout == ColorType::Rgba8);
    EXPECT_EQ(got.format, AVIF_PIXEL_FORMAT_YUV444);
  }
}

TEST(EncodeAvif, ChromaSubsamplingSelectsThePixelFormat) {
  const std::pair<ChromaSubsampling, avifPixelFormat> cases[] = {
      {ChromaSubsampling::Yuv444, AVIF_PIXEL_FORMAT_YUV444},
      {ChromaSubsampling::Yuv422, AVIF_PIXEL_FORMAT_YUV422},
      {ChromaSubsampling::Yuv420, AVIF_PIXEL_FORMAT_YUV420},
      {ChromaSubsampling::Yuv400, AVIF_PIXEL_FORMAT_YUV400}};
  for (auto [chroma, format] : cases) {
    const auto bytes = encode(make_image(ColorType::Rgb8, 16, 16), config(60, {}, 10, 1, chroma));
    EXPECT_EQ(read_avif(bytes).format, format);
  }
}

TEST(EncodeAvif, QualityBoundariesAndDefaults) {
  DecodedImage image = make_image(ColorType::Rgb8, 16, 16);
  auto& s = std::get<SampleVec<uint8_t>>(image.samples);
  // A ramp across the 16 columns with a fixed offset per channel. The largest value is 15 * 12 + 2
  // * 30 = 240, so the cast never wraps and the picture has no hard jumps except at row ends.
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint8_t>((i / 3) % 16 * 12 + i % 3 * 30);
  EXPECT_EQ(encode(image, fast(356)), encode(image, fast(100)));
  EXPECT_EQ(encode(image, fast(256)), encode(image, fast(0)));
  EXPECT_NE(encode(image, fast(0)), encode(image, fast(100)));
  // Threads stay absent on the right-hand side too, so both encodes use the same machine-dependent
  // count.
  EXPECT_EQ(encode(image, std::nullopt),
            encode(image, config(80, 90, 5, std::nullopt, ChromaSubsampling::Yuv444)));
  // More threads than libaom takes, or none at all, still encode.
  EXPECT_FALSE(encode(image, config(50, {}, 10, 0)).empty());
  EXPECT_FALSE(encode(image, config(50, {}, 10, 1000)).empty());

  // At quality 100 only the colour conversion's rounding is left.
  const AvifRead got = read_avif(encode(image, fast(100)));
  ASSERT_TRUE(got.ok);
  ASSERT_EQ(got.rgb.size(), s.size());
  // The subtraction is done in int, so a decoded value below the source gives a negative
  // difference and not a wrapped one.
  for (size_t i = 0; i < s.size(); ++i) EXPECT_LE(std::abs(got.rgb[i] - s[i]), 3) << i;
}

TEST(EncodeAvif, SurplusSamplesMatchNoImageForm) {
  for (ColorType layout : {ColorType::Rgb8, ColorType::Rgba8}) {
    DecodedImage image = make_image(layout, 4, 4);
    // One sample too many: 49 instead of 48 for Rgb8, 65 instead of 64 for Rgba8. The encoder must
    // refuse the buffer rather than ignore its tail.
    std::get<SampleVec<uint8_t>>(image.samples).push_back(0);
    auto out = encode_output(image, output::Avif{fast(50)});
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().status, Status::InvalidArg);
    EXPECT_EQ(out.error().reason, "unsupported image type");
  }
}

}  // namespace
}  // namespace imgbind::transformer
