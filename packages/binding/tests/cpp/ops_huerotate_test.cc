/*
 * Covers huerotate, which multiplies (r, g, b) by a matrix built from an angle in degrees and
 * clamps the result, truncating it for integer samples. Colour layouts with integer samples keep
 * alpha. Grey layouts run through the same matrix with their missing channels filled with the
 * maximum, so a grey image does change and La alpha is treated as green. Expected values therefore
 * depend on the layout as well as on the angle.
 */
#include <gtest/gtest.h>

#include "image_builders.h"
#include "transformer/ops/operations.h"

namespace imgbind::transformer {
namespace {

using testing::make_image;
using testing::samples_of;

TEST(Huerotate, ZeroDegreesIsIdentityUpToFloatClamping) {
  auto rgba16 = make_image<uint16_t>(ColorType::Rgba16, 2, 2,
                                     {65535, 65535, 65535, 65535, 0, 1, 2, 3,  //
                                      40000, 20000, 10, 65535, 65535, 0, 65535, 0});
  auto rgb8 = make_image<uint8_t>(ColorType::Rgb8, 2, 2, {255, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  auto la8 = make_image<uint8_t>(ColorType::La8, 2, 1, {10, 20, 255, 0});
  // At 0° the matrix leaves integer samples exactly as they were, which holds for the La8 image
  // too although its alpha passes through the matrix.
  for (DecodedImage* image : {&rgba16, &rgb8, &la8}) {
    const DecodedImage before = *image;
    ASSERT_TRUE(huerotate(*image, 0).ok());
    EXPECT_EQ(image->samples, before.samples);
  }
  // Float samples are still clamped to 0 to 1 at 0°, and alpha is no exception: 2.0 becomes 1.0.
  auto reals = make_image<float>(ColorType::Rgba32F, 1, 1, {1.5f, -0.25f, 0.3f, 2.0f});
  ASSERT_TRUE(huerotate(reals, 0).ok());
  EXPECT_EQ(samples_of<float>(reals), (std::vector<float>{1.0f, 0.0f, 0.3f, 1.0f}));
}

TEST(Huerotate, EightBitTruncatesAndKeepsAlpha) {
  auto image = make_image<uint8_t>(ColorType::Rgba8, 2, 1, {255, 0, 0, 77, 10, 200, 60, 5});
  ASSERT_TRUE(huerotate(image, 180).ok());
  // 180°: red gives −146.4, 108.63, 108.63.
  EXPECT_EQ(samples_of<uint8_t>(image)[0], 0);
  EXPECT_EQ(samples_of<uint8_t>(image)[1], 108);
  EXPECT_EQ(samples_of<uint8_t>(image)[2], 108);
  EXPECT_EQ(samples_of<uint8_t>(image)[3], 77);

  // A negative angle is accepted and turns the hue the other way.
  auto rgb = make_image<uint8_t>(ColorType::Rgb8, 1, 1, {10, 200, 60});
  ASSERT_TRUE(huerotate(rgb, -30).ok());
  EXPECT_EQ(samples_of<uint8_t>(rgb), (std::vector<uint8_t>{73, 187, 2}));  // 73.41, 187.003, 2.26
}

TEST(Huerotate, GreyLayoutsSeeMissingChannelsAsMaximum) {
  // 45°: L 100 is (m0·100 + m1·255) + m2·255 = 159.07; La (100, 50) gives luma 219.79 and
  // alpha g′ = 21.48.
  auto l8 = make_image<uint8_t>(ColorType::L8, 1, 1, {100});
  auto la8 = make_image<uint8_t>(ColorType::La8, 1, 1, {100, 50});
  // The fill value follows the sample type, so the missing channels count as 65535 here and not as
  // 255.
  auto l16 = make_image<uint16_t>(ColorType::L16, 1, 1, {30000});
  ASSERT_TRUE(huerotate(l8, 45).ok());
  ASSERT_TRUE(huerotate(la8, 45).ok());
  ASSERT_TRUE(huerotate(l16, 45).ok());
  EXPECT_EQ(samples_of<uint8_t>(l8), (std::vector<uint8_t>{159}));
  EXPECT_EQ(samples_of<uint8_t>(la8), (std::vector<uint8_t>{219, 21}));
  EXPECT_EQ(samples_of<uint16_t>(l16), (std::vector<uint16_t>{43543}));  // 43543.12
}

TEST(Huerotate, SixteenBitAndFloat) {
  auto rgba16 = make_image<uint16_t>(ColorType::Rgba16, 1, 1, {1000, 50000, 30000, 1234});
  ASSERT_TRUE(huerotate(rgba16, 45).ok());
  EXPECT_EQ(samples_of<uint16_t>(rgba16), (std::vector<uint16_t>{6129, 45568, 58629, 1234}));

  auto rgb = make_image<float>(ColorType::Rgb32F, 1, 1, {0.1f, 0.8f, 0.3f});
  ASSERT_TRUE(huerotate(rgb, 45).ok());
  const auto out = samples_of<float>(rgb);
  // These comparisons allow a few units in the last place, since sine and cosine may differ
  // slightly between math libraries.
  EXPECT_FLOAT_EQ(out[0], 0.02814279869198799f);
  EXPECT_FLOAT_EQ(out[1], 0.775059700012207f);
  EXPECT_FLOAT_EQ(out[2], 0.756321370601654f);
}

}  // namespace
}  // namespace imgbind::transformer
