/*
 * Runs `unsharpen` on images of one to three pixels, where each blurred value can be worked out by
 * hand. The call changes the image in place, and the tests read its samples back. The tables put
 * the threshold on both sides of a known difference, which pins the comparison as strict.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "image_builders.h"
#include "transformer/ops/operations.h"

namespace imgbind::transformer {
namespace {

using testing::make_image;
using testing::samples_of;

// Blurred with σ = 1, the line 100, 200, 100 becomes 135, 145, 135: the edges differ
// by −35 and the middle by +55.
TEST(Unsharpen, EightBitThresholdBoundary) {
  struct Case {
    int32_t threshold;
    std::vector<uint8_t> expected;
  };
  // A sample changes when its absolute difference exceeds the threshold: 55 leaves the middle
  // alone, 54 makes it 200 + 55 = 255, and 34 also takes the edges to 100 − 35 = 65.
  const Case cases[] = {
      {255, {100, 200, 100}}, {55, {100, 200, 100}}, {54, {100, 255, 100}},
      {35, {100, 255, 100}},  {34, {65, 255, 65}},   {-1, {65, 255, 65}},
  };
  for (const Case& c : cases) {
    auto image = make_image<uint8_t>(ColorType::L8, 1, 3, {100, 200, 100});
    ASSERT_TRUE(unsharpen(image, 1.0f, c.threshold).ok());
    EXPECT_EQ(samples_of<uint8_t>(image), c.expected) << "threshold " << c.threshold;
  }
}

TEST(Unsharpen, SixteenBitThresholdBoundary) {
  // Blurred: 34649, 37313, 34649.
  struct Case {
    int32_t threshold;
    std::vector<uint16_t> expected;
  };
  // 51400 − 37313 = 14087 gives 65487 in the middle; 25700 − 34649 = −8949 gives 16751 at the
  // edges.
  const Case cases[] = {
      {14087, {25700, 51400, 25700}},
      {8949, {25700, 65487, 25700}},
      {8948, {16751, 65487, 16751}},
  };
  for (const Case& c : cases) {
    auto image = make_image<uint16_t>(ColorType::L16, 3, 1, {25700, 51400, 25700});
    ASSERT_TRUE(unsharpen(image, 1.0f, c.threshold).ok());
    EXPECT_EQ(samples_of<uint16_t>(image), c.expected) << "threshold " << c.threshold;
  }
}

TEST(Unsharpen, AlphaTakesPart) {
  // Alpha carries the same 100, 200, 100 line as the gray channel, so it must come out as the same
  // 65, 255, 65.
  auto image = make_image<uint8_t>(ColorType::La8, 1, 3, {100, 100, 200, 200, 100, 100});
  ASSERT_TRUE(unsharpen(image, 1.0f, 34).ok());
  EXPECT_EQ(samples_of<uint8_t>(image), (std::vector<uint8_t>{65, 65, 255, 255, 65, 65}));
}

TEST(Unsharpen, FloatComparesTruncatedSamples) {
  // One pixel blurs to itself clamped to [0, 1]: 2.5 → 1, −3.5 → 0, 0.5 → 0.5, so the
  // truncated differences are 1, −3 and 0.
  struct Case {
    int32_t threshold;
    std::vector<float> expected;
  };
  // A sample that passes is clamped to [0, 1], while one that doesn't keeps its value even outside
  // that range, as 2.5 does at threshold 1. At −1 the 0.5 passes too and becomes 0, the sum of its
  // truncated value 0 and difference 0.
  const Case cases[] = {
      {0, {1.0f, 0.0f, 0.5f}},
      {1, {2.5f, 0.0f, 0.5f}},
      {3, {2.5f, -3.5f, 0.5f}},
      {-1, {1.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    auto image = make_image<float>(ColorType::Rgb32F, 1, 1, {2.5f, -3.5f, 0.5f});
    ASSERT_TRUE(unsharpen(image, 1.0f, c.threshold).ok());
    EXPECT_EQ(samples_of<float>(image), c.expected) << "threshold " << c.threshold;
  }
}

TEST(Unsharpen, SamplesBeyondThirtyTwoBitsFinish) {
  // 3e9 is above the int32_t maximum of 2147483647, and NaN and the infinities have no integer
  // value. No output is pinned, just that the call succeeds.
  auto image = make_image<float>(ColorType::Rgba32F, 2, 1,
                                 {NAN, 3e9f, -3e9f, INFINITY, -INFINITY, 1e38f, 0.5f, 0.0f});
  EXPECT_TRUE(unsharpen(image, 2.0f, 0).ok());
}

}  // namespace
}  // namespace imgbind::transformer
