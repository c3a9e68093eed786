/*
 * Exercises adjust_contrast, which maps a sample v, taken as a fraction of its maximum, to (v −
 * 0.5) · p + 0.5 with p = ((100 + c) / 100)², then clamps and, for integers, truncates. Alpha goes
 * through the same formula as colour. The three sample types are stretched at c = 100, and further
 * cases pin c = 0, c = −100, a value below −100 and NaN.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "image_builders.h"
#include "transformer/ops/operations.h"

namespace imgbind::transformer {
namespace {

using testing::make_image;
using testing::samples_of;

TEST(AdjustContrast, EightBitChangesAlphaToo) {
  // c = 100 gives p = 4; 127 and 128 land on 125.49 and 129.51 before truncation.
  auto image = make_image<uint8_t>(ColorType::Rgba8, 2, 2,
                                   {0, 64, 127, 128, 191, 255, 0, 64, 1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_TRUE(adjust_contrast(image, 100.0f).ok());
  EXPECT_EQ(samples_of<uint8_t>(image),
            (std::vector<uint8_t>{0, 0, 125, 129, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(AdjustContrast, ZeroLowersOnlyOneToSixtyThree) {
  // Each 8-bit value appears once, at the index equal to itself. With p = 1 exact arithmetic would
  // return v, but rounding lands just under 1 to 63 and truncation then drops them by one, so zero
  // contrast is not a no-op.
  std::vector<uint8_t> all(256);
  for (int v = 0; v < 256; ++v) all[v] = static_cast<uint8_t>(v);
  auto image = make_image<uint8_t>(ColorType::L8, 16, 16, all);
  ASSERT_TRUE(adjust_contrast(image, 0.0f).ok());
  const auto out = samples_of<uint8_t>(image);
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(out[v], (v >= 1 && v <= 63) ? v - 1 : v) << "sample " << v;
  }
}

TEST(AdjustContrast, SixteenBit) {
  // For p = 4 the result is 4v − 98302.5: 40000 gives 61697.5, stored as 61697, and 16384 goes
  // negative and clamps to 0.
  auto image =
      make_image<uint16_t>(ColorType::La16, 2, 2, {0, 16384, 32767, 32768, 40000, 49151, 65535, 1});
  ASSERT_TRUE(adjust_contrast(image, 100.0f).ok());
  EXPECT_EQ(samples_of<uint16_t>(image),
            (std::vector<uint16_t>{0, 0, 32765, 32769, 61697, 65535, 65535, 0}));

  // With c = 0 rounding lowers a scattered set of small samples by one.
  auto zero = make_image<uint16_t>(ColorType::L16, 2, 2, {1, 100, 1000, 8000});
  ASSERT_TRUE(adjust_contrast(zero, 0.0f).ok());
  EXPECT_EQ(samples_of<uint16_t>(zero), (std::vector<uint16_t>{0, 100, 1000, 7999}));
}

TEST(AdjustContrast, FloatClampsAndKeepsNan) {
  // Sample 3 is alpha and is stretched too: (0.875 − 0.5) · 4 + 0.5 = 2, clamped to 1.
  auto image = make_image<float>(ColorType::Rgba32F, 2, 1,
                                 {0.25f, 0.5f, 0.6f, 0.875f, NAN, 0.55f, 1.0f, 0.0f});
  ASSERT_TRUE(adjust_contrast(image, 100.0f).ok());
  const auto out = samples_of<float>(image);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 0.5f);
  EXPECT_EQ(out[2], 0.9000000953674316f);  // (0.6f − 0.5) · 4 + 0.5 in f32
  EXPECT_EQ(out[3], 1.0f);
  EXPECT_TRUE(std::isnan(out[4]));
  EXPECT_EQ(out[5], 0.7000000476837158f);
  EXPECT_EQ(out[6], 1.0f);
  EXPECT_EQ(out[7], 0.0f);
}

TEST(AdjustContrast, MinusHundredFlattensEveryLayout) {
  // p = 0 leaves 0.5 for these samples, which truncates from 127.5 to 127 and from 32767.5 to
  // 32767.
  auto rgba8 = make_image<uint8_t>(ColorType::Rgba8, 1, 1, {0, 100, 200, 255});
  auto l16 = make_image<uint16_t>(ColorType::L16, 2, 1, {0, 65535});
  auto rgb32 = make_image<float>(ColorType::Rgb32F, 1, 1, {0.0f, 0.9f, 3.0f});
  ASSERT_TRUE(adjust_contrast(rgba8, -100.0f).ok());
  ASSERT_TRUE(adjust_contrast(l16, -100.0f).ok());
  ASSERT_TRUE(adjust_contrast(rgb32, -100.0f).ok());
  EXPECT_EQ(samples_of<uint8_t>(rgba8), (std::vector<uint8_t>{127, 127, 127, 127}));
  EXPECT_EQ(samples_of<uint16_t>(l16), (std::vector<uint16_t>{32767, 32767}));
  EXPECT_EQ(samples_of<float>(rgb32), (std::vector<float>{0.5f, 0.5f, 0.5f}));

  // Beyond −100 the contrast rises again: −200 gives p = 1, like 0.
  auto again = make_image<uint8_t>(ColorType::L8, 2, 1, {1, 64});
  ASSERT_TRUE(adjust_contrast(again, -200.0f).ok());
  EXPECT_EQ(samples_of<uint8_t>(again), (std::vector<uint8_t>{0, 64}));
}

TEST(AdjustContrast, NanContrastOnIntegersFinishes) {
  auto image = make_image<uint16_t>(ColorType::Rgb16, 1, 1, {0, 30000, 65535});
  // The samples are left open for a NaN contrast; the call only has to return with success.
  EXPECT_TRUE(adjust_contrast(image, NAN).ok());
}

}  // namespace
}  // namespace imgbind::transformer
