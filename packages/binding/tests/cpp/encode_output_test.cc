/*
 * Tests encode_output across output formats and pixel layouts, then the EncodedOutput object that
 * carries the result. A table of FormatCase rows pairs each format with a function that predicts,
 * for a layout, either success or the exact status and message. Further tests cover surplus
 * samples, size limits and images without pixels. The last ones follow ownership through moves,
 * release and the free function, and check the narrowing of samples to eight bits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "codec/encoders.h"
#include "common/rgba8.h"
#include "encode_support.h"

namespace imgbind::transformer {
namespace {

using imgbind::testing::encode_ok;
using imgbind::testing::kAllLayouts;
using imgbind::testing::make_image;

// An expected error. Wrapped in an optional, an empty value means that the encode has to succeed.
struct Refusal {
  Status status;
  std::string text;
};

using Expectation = std::function<std::optional<Refusal>(ColorType)>;

// Layouts are told apart by sample width alone: 1 byte is integer, 2 bytes is 16-bit integer, 4
// bytes is float.
bool is_8bit(ColorType t) { return bytes_per_sample(t) == 1; }
bool is_float(ColorType t) { return bytes_per_sample(t) == 4; }
std::string name(ColorType t) { return std::string(color_type_name(t)); }

// Formats that share the "Encode to [...] error" prefix and the InvalidArg status go through here.
// The text is built by the caller even when nothing is refused, so it must be valid to compute for
// any layout.
std::optional<Refusal> codec_refusal(bool refused, const std::string& format,
                                     const std::string& text) {
  if (!refused) return std::nullopt;
  return Refusal{Status::InvalidArg, "Encode to [" + format + "] error " + text};
}

std::string unsupported(const std::string& format, ColorType t) {
  return "The encoder or decoder for " + format + " does not support the color type `" + name(t) +
         "`";
}

// PNG and ICO report this same text behind different prefixes and statuses: GenericFailure for
// PNG, InvalidArg for ICO. That is why the prefix is left to the caller.
std::string png_refusal(ColorType t) {
  return "Format error encoding Png:\nThe color " + name(t) + " can not be represented in PNG.";
}

// Lossy and lossless WebP share this message but not the condition, so each caller decides what
// counts as refused: lossy takes the four 8-bit layouts, lossless just Rgb8 and Rgba8.
std::optional<Refusal> webp_refusal(bool refused, ColorType t) {
  if (!refused) return std::nullopt;
  return Refusal{Status::InvalidArg, "Unsupported encoding color type [" + name(t) + "] into webp"};
}

struct FormatCase {
  const char* label;
  OutputFormat format;
  Expectation expect;
};

// Adding a format here enters it both in the layout sweep and in the test for images without
// pixels. The predictors capture nothing, so the rows stay valid after this function returns.
std::vector<FormatCase> format_cases() {
  AvifConfig fast;
  fast.speed = 10;
  fast.threads = 1;
  return {
      {"png", output::Png{},
       [](ColorType t) -> std::optional<Refusal> {
         if (!is_float(t)) return std::nullopt;
         return Refusal{Status::GenericFailure, "Encode output png failed " + png_refusal(t)};
       }},
      {"jpeg", output::Jpeg{}, [](ColorType) { return std::optional<Refusal>(); }},
      {"webp", output::Webp{}, [](ColorType t) { return webp_refusal(!is_8bit(t), t); }},
      {"webpLossless", output::WebpLossless{},
       [](ColorType t) { return webp_refusal(t != ColorType::Rgb8 && t != ColorType::Rgba8, t); }},
      {"avif", output::Avif{fast}, [](ColorType) { return std::optional<Refusal>(); }},
      {"bmp", output::Bmp{},
       [](ColorType t) {
         // The message is compared character by character, so the two spaces after the full stop
         // matter.
         return codec_refusal(!is_8bit(t), "Bmp",
                              "Unsupported color type " + name(t) +
                                  ".  Supported types: RGB(8), RGBA(8), Gray(8), GrayA(8).");
       }},
      {"ico", output::Ico{},
       [](ColorType t) { return codec_refusal(is_float(t), "Ico", png_refusal(t)); }},
      {"tiff", output::Tiff{},
       [](ColorType t) {
         // Grey with alpha is refused at both integer widths, while plain grey, RGB and RGBA pass
         // at 8 and 16 bits.
         const bool refused = t == ColorType::La8 || t == ColorType::La16 || is_float(t);
         return codec_refusal(refused, "Tiff", unsupported("Tiff", t));
       }},
      {"pnm", output::Pnm{},
       [](ColorType t) { return codec_refusal(is_float(t), "Pnm", unsupported("Pnm", t)); }},
      {"tga", output::Tga{},
       [](ColorType t) { return codec_refusal(!is_8bit(t), "Tga", unsupported("Tga", t)); }},
      {"farbfeld", output::Farbfeld{},
       [](ColorType) {
         // Refused for every layout, so this row has no success case.
         return codec_refusal(true, "Farbfeld", "The image format `Farbfeld` is not supported");
       }},
      {"rawPixels", output::RawPixels{}, [](ColorType) { return std::optional<Refusal>(); }},
  };
}

TEST(EncodeOutput, EveryLayoutThroughEveryFormat) {
  for (const FormatCase& c : format_cases()) {
    for (ColorType layout : kAllLayouts) {
      SCOPED_TRACE(std::string(c.label) + " " + name(layout));
      // Odd sides of 5 and 3 make encoders handle rows and blocks that don't fill up evenly.
      const DecodedImage image = make_image(layout, 5, 3);
      auto out = encode_output(image, c.format);
      // The prediction depends on the layout alone; the image size is small enough to be inside
      // the limits of all the formats.
      const auto refusal = c.expect(layout);
      if (refusal) {
        ASSERT_FALSE(out.ok());
        EXPECT_EQ(out.error().status, refusal->status);
        EXPECT_EQ(out.error().reason, refusal->text);
      } else {
        ASSERT_TRUE(out.ok()) << out.error().reason;
        EXPECT_NE(out->data(), nullptr);
        EXPECT_GT(out->size(), 0u);
      }
    }
  }
}

TEST(EncodeOutput, RawPixelsCopiesEverySample) {
  const DecodedImage rgb16 = make_image(ColorType::Rgb16, 7, 4);
  const auto raw = encode_ok(rgb16, output::RawPixels{});
  // Three channels of two bytes make 6 bytes per pixel, so 28 pixels give 168 bytes.
  EXPECT_EQ(raw.size(), 7u * 4u * 6u);
  EXPECT_EQ(raw, imgbind::testing::sample_bytes(rgb16));

  // An RGBA buffer longer than its pixels keeps the surplus behind them.
  DecodedImage surplus = make_image(ColorType::Rgba8, 2, 2);
  std::get<SampleVec<uint8_t>>(surplus.samples).push_back(42);
  // 2 * 2 * 4 = 16 samples plus the one pushed above.
  EXPECT_EQ(encode_ok(surplus, output::RawPixels{}).size(), 17u);
}

TEST(EncodeOutput, SurplusSamplesStayOutOfTheCodecFormats) {
  DecodedImage surplus = make_image(ColorType::Rgba8, 3, 2);
  // The copy must be taken before the resize below, otherwise both images would carry the surplus
  // and the comparison would prove nothing.
  DecodedImage exact = surplus;
  // Five more samples than the 24 that the pixels need. Equal files then show that encoders take
  // their length from the sides and layout, not from the buffer. AVIF isn't in the list because it
  // refuses such a buffer.
  std::get<SampleVec<uint8_t>>(surplus.samples).resize(3 * 2 * 4 + 5, 9);
  for (const OutputFormat& format : std::vector<OutputFormat>{
           output::Png{}, output::Jpeg{}, output::Bmp{}, output::Tiff{}, output::Pnm{},
           output::Tga{}, output::Ico{}, output::Webp{}, output::WebpLossless{}}) {
    EXPECT_EQ(encode_ok(surplus, format), encode_ok(exact, format)) << format.index();
  }
}

TEST(EncodeOutput, SizeLimitsOfTheFormats) {
  struct Case {
    OutputFormat format;
    uint32_t width, height;
    Status status;
    std::string text;
  };
  const std::string malformed = "The parameter is malformed: the image ";
  // Each case breaks one side only, so the message shows which side was checked. The status
  // differs by format: ICO and TGA report InvalidArg, JPEG reports GenericFailure. For JPEG, 65536
  // is the first side beyond what it takes.
  const std::vector<Case> cases = {
      {output::Ico{}, 300, 10, Status::InvalidArg,
       "Encode to [Ico] error " + malformed +
           "width must be `1..=256`, instead width 300 was provided"},
      {output::Ico{}, 10, 257, Status::InvalidArg,
       "Encode to [Ico] error " + malformed +
           "height must be `1..=256`, instead height 257 was provided"},
      {output::Tga{}, 70000, 1, Status::InvalidArg,
       "Encode to [Tga] error Format error encoding Tga:\nInvalid TGA width: 70000"},
      {output::Tga{}, 1, 70000, Status::InvalidArg,
       "Encode to [Tga] error Format error encoding Tga:\nInvalid TGA height: 70000"},
      {output::Jpeg{}, 65536, 1, Status::GenericFailure,
       "Encode output jpeg failed The Image's dimensions are either too small or too large"},
      {output::Jpeg{}, 1, 65536, Status::GenericFailure,
       "Encode output jpeg failed The Image's dimensions are either too small or too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto out = encode_output(make_image(ColorType::Rgb8, c.width, c.height), c.format);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().status, c.status);
    EXPECT_EQ(out.error().reason, c.text);
  }
  // A float layout is refused before the sides are looked at.
  auto ico = encode_output(make_image(ColorType::Rgb32F, 300, 1), output::Ico{});
  ASSERT_FALSE(ico.ok());
  EXPECT_EQ(ico.error().reason, "Encode to [Ico] error " + png_refusal(ColorType::Rgb32F));
  // The largest sides each format takes.
  EXPECT_FALSE(encode_ok(make_image(ColorType::L8, 256, 256), output::Ico{}).empty());
  // 65535 is the largest value of the 16-bit size fields in TGA and JPEG headers.
  EXPECT_FALSE(encode_ok(make_image(ColorType::L8, 65535, 1), output::Tga{}).empty());
  EXPECT_FALSE(encode_ok(make_image(ColorType::L8, 65535, 1), output::Jpeg{}).empty());
}

TEST(EncodeOutput, BmpRefusesFilesBeyondThirtyTwoBits) {
  // The size is refused before the pixels are looked at, so none are needed.
  std::vector<uint8_t> out;
  // 40000 * 40000 * 3 is 4.8 billion bytes, more than the 4,294,967,295 that a 32-bit size field
  // can hold. The empty pixel argument works only while the size check comes first.
  auto written = codec::encode_bmp(out, {}, 40000, 40000, ColorType::Rgb8);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().text, "The Image's dimensions are either too small or too large");
  EXPECT_TRUE(out.empty());
}

// A zero in either side or in both must not produce a file. Raw pixels are the exception, since no
// samples is a valid result of size 0 there.
TEST(EncodeOutput, ImagesWithoutPixelsMakeNoFile) {
  for (const FormatCase& c : format_cases()) {
    SCOPED_TRACE(c.label);
    for (auto [w, h] : {std::pair{0u, 0u}, std::pair{0u, 3u}, std::pair{3u, 0u}}) {
      auto out = encode_output(make_image(ColorType::Rgb8, w, h), c.format);
      if (std::holds_alternative<output::RawPixels>(c.format)) {
        ASSERT_TRUE(out.ok());
        EXPECT_EQ(out->size(), 0u);
      } else {
        // Lossy WebP reports its failure later, as an output without data.
        EXPECT_TRUE(!out.ok() || out->data() == nullptr) << w << "x" << h;
      }
    }
  }
}

TEST(EncodedOutput, MovesAndHandsOverWhatItHolds) {
  EncodedOutput a = EncodedOutput::owned({1, 2, 3});
  EncodedOutput b = std::move(a);
  // Reading the moved-from object is deliberate: it must report itself empty, so that the bytes
  // have one owner.
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(b.size(), 3u);
  EXPECT_EQ(b.data()[2], 3);

  // Release passes the duty to free on to the caller and leaves the output empty. The caller then
  // owes exactly one call of free_fn with the context and data it was given, as done below.
  auto released = b.release();
  ASSERT_TRUE(released.has_value());
  EXPECT_EQ(b.size(), 0u);
  ASSERT_EQ(released->size, 3u);
  EXPECT_EQ(released->data[0], 1);
  released->free_fn(released->context, released->data);

  // libwebp's allocation goes back through its own free function.
  auto webp = encode_output(make_image(ColorType::Rgb8, 4, 4), output::Webp{});
  ASSERT_TRUE(webp.ok());
  EXPECT_EQ(webp->kind(), EncodedOutput::Kind::WebpBytes);
  auto handed = webp->release();
  ASSERT_TRUE(handed.has_value());
  EXPECT_EQ(webp->data(), nullptr);
  handed->free_fn(handed->context, handed->data);

  // Taking the bytes yields a plain vector, so no free function is involved on this path.
  std::vector<uint8_t> taken = EncodedOutput::owned({7, 8}).take_bytes();
  EXPECT_EQ(taken, (std::vector<uint8_t>{7, 8}));
}

TEST(EncodedOutput, RawPixelsOfAnOwnedImageAreItsOwnSamples) {
  // Handed over in place, in native byte order, and freed with the Buffer.
  DecodedImage rgb16 = make_image(ColorType::Rgb16, 5, 3);
  const std::vector<uint8_t> bytes = imgbind::testing::sample_bytes(rgb16);
  // The address and a copy of the bytes are noted before the move, because rgb16 no longer holds
  // its samples afterwards. Equal addresses later prove that nothing was copied.
  const void* samples = rgb16.data();
  auto out = raw_pixels_of(std::move(rgb16));
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->kind(), EncodedOutput::Kind::ImageSamples);
  EXPECT_EQ(out->data(), samples);
  EXPECT_EQ(std::vector<uint8_t>(out->data(), out->data() + out->size()), bytes);
  // Moving the output must not relocate the samples either, so release still hands out the first
  // address.
  EncodedOutput moved = std::move(*out);
  auto released = moved.release();
  ASSERT_TRUE(released.has_value());
  EXPECT_EQ(released->data, samples);
  released->free_fn(released->context, released->data);

  // Samples that stand in front of much more memory are copied, so that it goes now.
  DecodedImage small = make_image(ColorType::Rgba8, 2, 1);
  auto& vec = std::get<SampleVec<uint8_t>>(small.samples);
  // The capacity grows to 4 MiB while the image uses 2 * 1 * 4 = 8 bytes. Handing this vector over
  // would keep the whole block alive, hence the expected kind OwnedBytes.
  vec.reserve(size_t{4} << 20);
  auto copied = raw_pixels_of(std::move(small));
  ASSERT_TRUE(copied.ok());
  EXPECT_EQ(copied->kind(), EncodedOutput::Kind::OwnedBytes);
  EXPECT_EQ(copied->size(), 8u);

  // No pixels: an empty owned output, never a null "borrowed" one.
  auto empty = raw_pixels_of(make_image(ColorType::L8, 0, 4));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->kind(), EncodedOutput::Kind::OwnedBytes);
  EXPECT_EQ(empty->size(), 0u);
}

// Sixteen-bit samples are divided by 257 and rounded: 128 / 257 is just under a half and gives 0,
// 129 / 257 is just over and gives 1. Floats are scaled by 255 and held within 0 to 255.
TEST(EightBitReading, NarrowsEverySampleType) {
  EXPECT_EQ(sample_to_u8(uint16_t{0}), 0);
  EXPECT_EQ(sample_to_u8(uint16_t{128}), 0);
  EXPECT_EQ(sample_to_u8(uint16_t{129}), 1);
  EXPECT_EQ(sample_to_u8(uint16_t{257 * 100 + 128}), 100);
  EXPECT_EQ(sample_to_u8(uint16_t{257 * 100 + 129}), 101);
  EXPECT_EQ(sample_to_u8(uint16_t{65535}), 255);

  const float inf = std::numeric_limits<float>::infinity();
  // NaN becomes 255, not 0. A plain cast of NaN to an integer would be undefined, so the
  // conversion has to settle this case itself.
  EXPECT_EQ(sample_to_u8(std::nanf("")), 255);
  EXPECT_EQ(sample_to_u8(inf), 255);
  EXPECT_EQ(sample_to_u8(1.0f), 255);
  EXPECT_EQ(sample_to_u8(7.5f), 255);
  EXPECT_EQ(sample_to_u8(-inf), 0);
  EXPECT_EQ(sample_to_u8(-0.5f), 0);
  EXPECT_EQ(sample_to_u8(0.0f), 0);
  EXPECT_EQ(sample_to_u8(0.5f), 128);  // 127.5: halves away from zero
  EXPECT_EQ(sample_to_u8(1.0f / 255.0f), 1);
  // 0.999 * 255 is 254.745, which rounds up; truncation would give 254.
  EXPECT_EQ(sample_to_u8(0.999f), 255);
}

}  // namespace
}  // namespace imgbind::transformer
