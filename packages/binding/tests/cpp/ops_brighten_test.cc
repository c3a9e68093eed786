/*
 * Checks brighten on 8-bit, 16-bit and float images that are built by make_image, changed in place
 * and read back through samples_of. Integer colour samples take the sum clamped to their range,
 * while float colour samples end as exactly 0 or 1. Alpha, where the layout has it, comes back
 * untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "image_builders.h"
#include "transformer/ops/operations.h"

namespace imgbind::transformer {
namespace {

using testing::make_image;
using testing::samples_of;

constexpr int32_t kMaxI32 = std::numeric_limits<int32_t>::max();
constexpr int32_t kMinI32 = std::numeric_limits<int32_t>::min();

TEST(Brighten, EightBitClampsWithoutWrapping) {
  const std::vector<uint8_t> pixels = {250, 5, 0, 7, 1, 128, 255, 200};
  struct Case {
    int32_t value;
    std::vector<uint8_t> expected;
  };
  // Samples 3 and 7 are alpha, so 7 and 200 survive each row. The two limit values catch 32-bit
  // wraparound: 255 + INT32_MAX must clamp to 255 rather than turn negative.
  const Case cases[] = {
      {10, {255, 15, 10, 7, 11, 138, 255, 200}},
      {-300, {0, 0, 0, 7, 0, 0, 0, 200}},
      {kMaxI32, {255, 255, 255, 7, 255, 255, 255, 200}},
      {kMinI32, {0, 0, 0, 7, 0, 0, 0, 200}},
  };
  for (const Case& c : cases) {
    auto image = make_image<uint8_t>(ColorType::Rgba8, 2, 1, pixels);
    ASSERT_TRUE(brighten(image, c.value).ok());
    EXPECT_EQ(samples_of<uint8_t>(image), c.expected) << "value " << c.value;
  }
}

TEST(Brighten, SixteenBitKeepsAlpha) {
  auto image = make_image<uint16_t>(ColorType::La16, 2, 2, {65000, 3, 100, 4, 0, 5, 65535, 6});
  ASSERT_TRUE(brighten(image, 1000).ok());
  EXPECT_EQ(samples_of<uint16_t>(image),
            (std::vector<uint16_t>{65535, 3, 1100, 4, 1000, 5, 65535, 6}));
  auto rgb = make_image<uint16_t>(ColorType::Rgb16, 1, 1, {0, 500, 65535});
  ASSERT_TRUE(brighten(rgb, kMaxI32).ok());
  EXPECT_EQ(samples_of<uint16_t>(rgb), (std::vector<uint16_t>{65535, 65535, 65535}));
}

TEST(Brighten, FloatBecomesZeroOrOneFromTheTruncatedSum) {
  auto zero = make_image<float>(ColorType::Rgba32F, 2, 1,
                                {0.7f, 1.0f, 1.5f, 0.3f, 0.0f, -0.9f, 0.999f, 2.0f});
  ASSERT_TRUE(brighten(zero, 0).ok());
  EXPECT_EQ(samples_of<float>(zero),
            (std::vector<float>{0.0f, 1.0f, 1.0f, 0.3f, 0.0f, 0.0f, 0.0f, 2.0f}));

  // The sample is truncated before the addition: −0.5 becomes 0 and 0 + 1 gives 1, whereas −0.5 +
  // 1 = 0.5 truncated afterwards would give 0.
  auto one = make_image<float>(ColorType::Rgb32F, 2, 1, {-0.5f, -1.0f, 0.2f, -1.5f, 5.0f, 0.0f});
  ASSERT_TRUE(brighten(one, 1).ok());
  EXPECT_EQ(samples_of<float>(one), (std::vector<float>{1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f}));

  // Truncation would be undefined here without saturation: 3e9 is beyond 32 bits.
  auto extreme = make_image<float>(ColorType::Rgb32F, 1, 1, {NAN, 3e9f, -3e9f});
  ASSERT_TRUE(brighten(extreme, kMaxI32).ok());
  // Index 0 came from NaN and its result is not pinned; only the two saturated samples are
  // compared.
  const auto out = samples_of<float>(extreme);
  EXPECT_EQ(out[1], 1.0f);
  EXPECT_EQ(out[2], 0.0f);  // saturated to INT32_MIN: INT32_MIN + INT32_MAX = −1
}

}  // namespace
}  // namespace imgbind::transformer
