/*
 * Verifies grayscale, which replaces colour by the luma (2126·r + 7152·g + 722·b) / 10000. Integer
 * colour images shrink to L or La at the same bit depth, with alpha carried over. Float images
 * have no grey counterpart here, so they keep their layout and repeat the luma in three channels.
 * Images that are already grey pass through unchanged.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "image_builders.h"
#include "transformer/ops/operations.h"

namespace imgbind::transformer {
namespace {

using testing::make_image;
using testing::samples_of;

TEST(Grayscale, EightBitColourBecomesLumaAndKeepsAlpha) {
  // Integer luma is truncated: (10, 20, 30) gives 185960 / 10000 = 18.596, stored as 18, and (100,
  // 150, 200) gives 142.98, stored as 142.
  auto image = make_image<uint8_t>(ColorType::Rgba8, 2, 2,
                                   {10, 20, 30, 40, 255, 255, 255, 0,  //
                                    0, 0, 0, 255, 100, 150, 200, 7});
  ASSERT_TRUE(grayscale(image).ok());
  EXPECT_EQ(image.layout, ColorType::La8);
  EXPECT_EQ(samples_of<uint8_t>(image), (std::vector<uint8_t>{18, 40, 255, 0, 0, 255, 142, 7}));

  auto rgb = make_image<uint8_t>(ColorType::Rgb8, 2, 1, {10, 20, 30, 255, 255, 255});
  ASSERT_TRUE(grayscale(rgb).ok());
  EXPECT_EQ(rgb.layout, ColorType::L8);
  EXPECT_EQ(samples_of<uint8_t>(rgb), (std::vector<uint8_t>{18, 255}));
}

TEST(Grayscale, SixteenBitStaysSixteenBit) {
  // Pure red at full scale gives 65535 · 2126 / 10000 = 13932.7, stored as 13932, so the weights
  // apply at full 16-bit precision and not after a reduction to 8 bits.
  auto image = make_image<uint16_t>(ColorType::Rgb16, 2, 2,
                                    {1000, 2000, 3000, 65535, 65535, 65535,  //
                                     0, 0, 0, 65535, 0, 0});
  ASSERT_TRUE(grayscale(image).ok());
  EXPECT_EQ(image.layout, ColorType::L16);
  EXPECT_EQ(samples_of<uint16_t>(image), (std::vector<uint16_t>{1859, 65535, 0, 13932}));

  auto rgba = make_image<uint16_t>(ColorType::Rgba16, 1, 1, {1000, 2000, 3000, 777});
  ASSERT_TRUE(grayscale(rgba).ok());
  EXPECT_EQ(rgba.layout, ColorType::La16);
  EXPECT_EQ(samples_of<uint16_t>(rgba), (std::vector<uint16_t>{1859, 777}));
}

TEST(Grayscale, FloatKeepsLayoutWithEqualChannels) {
  // Inputs are not clamped first: 1.5 and −0.25 enter the sum as they are, giving 0.3189 − 0.1788
  // + 0.0361 = 0.1762. An infinite luma is held at the largest finite float of the same sign.
  const float inf = std::numeric_limits<float>::infinity();
  auto image = make_image<float>(ColorType::Rgb32F, 2, 2,
                                 {0.1f, 0.8f, 0.3f, 1.5f, -0.25f, 0.5f,  //
                                  inf, 0, 0, -inf, 0, 0});
  ASSERT_TRUE(grayscale(image).ok());
  EXPECT_EQ(image.layout, ColorType::Rgb32F);
  const float l0 = 0.6150799989700317f;  // ((r·2126 + g·7152) + b·722) / 10000 in f64
  const float l1 = 0.1762000024318695f;
  EXPECT_EQ(samples_of<float>(image), (std::vector<float>{l0, l0, l0, l1, l1, l1, FLT_MAX, FLT_MAX,
                                                          FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX}));

  // NaN in one colour channel spreads to the three equal outputs, while alpha stays apart.
  auto rgba = make_image<float>(ColorType::Rgba32F, 1, 1, {NAN, 0, 0, 0.25f});
  ASSERT_TRUE(grayscale(rgba).ok());
  const auto out = samples_of<float>(rgba);
  EXPECT_TRUE(std::isnan(out[0]) && std::isnan(out[1]) && std::isnan(out[2]));
  EXPECT_EQ(out[3], 0.25f);
}

TEST(Grayscale, GreyLayoutsAreUnchanged) {
  auto l8 = make_image<uint8_t>(ColorType::L8, 2, 2, {1, 2, 3, 4});
  auto la8 = make_image<uint8_t>(ColorType::La8, 2, 1, {1, 2, 3, 4});
  auto l16 = make_image<uint16_t>(ColorType::L16, 2, 2, {1, 2, 3, 65535});
  auto la16 = make_image<uint16_t>(ColorType::La16, 2, 1, {1, 2, 3, 4});
  // The copy is taken before the call because grayscale works in place.
  for (DecodedImage* image : {&l8, &la8, &l16, &la16}) {
    const DecodedImage before = *image;
    ASSERT_TRUE(grayscale(*image).ok());
    EXPECT_EQ(image->layout, before.layout);
    EXPECT_EQ(image->samples, before.samples);
  }
}

}  // namespace
}  // namespace imgbind::transformer
