/*
 * Checks invert, which replaces a colour sample by the maximum minus the sample, or by one minus
 * the sample for floats, and leaves alpha alone. For integers a second call restores the original
 * exactly.
 */
#include <gtest/gtest.h>

#include "image_builders.h"
#include "transformer/ops/operations.h"

namespace imgbind::transformer {
namespace {

using testing::make_image;
using testing::samples_of;

TEST(Invert, ColourChannelsOnlyAndTwiceRestores) {
  auto rgba8 = make_image<uint8_t>(ColorType::Rgba8, 2, 2,
                                   {0, 1, 254, 9, 255, 128, 127, 0,  //
                                    10, 20, 30, 40, 50, 60, 70, 80});
  // The copy has to be made first, as both calls overwrite the same image.
  const DecodedImage original = rgba8;
  ASSERT_TRUE(invert(rgba8).ok());
  EXPECT_EQ(samples_of<uint8_t>(rgba8),
            (std::vector<uint8_t>{255, 254, 1, 9, 0, 127, 128, 0,  //
                                  245, 235, 225, 40, 205, 195, 185, 80}));
  ASSERT_TRUE(invert(rgba8).ok());
  EXPECT_EQ(rgba8.samples, original.samples);

  // Odd indices are alpha and stay; on the luma side 1000 becomes 65535 − 1000 = 64535.
  auto la16 = make_image<uint16_t>(ColorType::La16, 2, 2, {0, 7, 65535, 8, 1000, 9, 40000, 65535});
  ASSERT_TRUE(invert(la16).ok());
  EXPECT_EQ(samples_of<uint16_t>(la16),
            (std::vector<uint16_t>{65535, 7, 0, 8, 64535, 9, 25535, 65535}));

  auto l8 = make_image<uint8_t>(ColorType::L8, 2, 2, {0, 100, 200, 255});
  ASSERT_TRUE(invert(l8).ok());
  EXPECT_EQ(samples_of<uint8_t>(l8), (std::vector<uint8_t>{255, 155, 55, 0}));
}

TEST(Invert, FloatIsOneMinusWithoutClamping) {
  // Out-of-range input stays out of range: 1.5 becomes −0.5 and −0.5 becomes 1.5. Samples 3 and 7
  // are alpha, so 0.75 and 2.0 are kept.
  auto image = make_image<float>(ColorType::Rgba32F, 2, 1,
                                 {0.25f, 1.5f, -0.5f, 0.75f, 0.0f, 1.0f, 0.5f, 2.0f});
  ASSERT_TRUE(invert(image).ok());
  EXPECT_EQ(samples_of<float>(image),
            (std::vector<float>{0.75f, -0.5f, 1.5f, 0.75f, 1.0f, 0.0f, 0.5f, 2.0f}));
}

}  // namespace
}  // namespace imgbind::transformer
