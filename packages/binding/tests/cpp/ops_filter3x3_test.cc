/*
 * Pins down filter3x3, which weights the 3 × 3 neighbourhood of a pixel with the kernel, divides
 * by the kernel's sum and clamps the result to the sample range. Integer results are truncated,
 * float results stored as they are. Pixels without a full neighbourhood become zero in each
 * channel, alpha included, so an image narrower or lower than three pixels comes out entirely
 * zero. The grid and kernel shared by several tests are uneven enough to expose a wrong reading
 * order or rounding mode.
 */
#include <gtest/gtest.h>

#include <array>

#include "image_builders.h"
#include "transformer/ops/operations.h"

namespace imgbind::transformer {
namespace {

using testing::append;
using testing::make_image;
using testing::samples_of;

using Kernel = std::array<float, 9>;

// Σ k·p / 45 at the centre is 2913 / 45 = 64.73: truncation gives 64, rounding 65, the
// kernel mirrored 1657 / 45 = 36.8 and read column by column 2673 / 45 = 59.4.
const Kernel kRamp = {1, 2, 3, 4, 5, 6, 7, 8, 9};
// The last value breaks the even steps on purpose of the fraction: with 90 the centre would be
// 2850 / 45 = 63.33, where truncation and rounding agree.
const std::vector<int> kGrid = {10, 20, 30, 40, 50, 60, 70, 80, 97};

// Scaling by 257 stretches the 8-bit grid over the 16-bit range; the largest value, 97 · 257 =
// 24929, still fits.
template <class T>
std::vector<T> grid_scaled(T scale) {
  std::vector<T> out;
  for (int v : kGrid) out.push_back(static_cast<T>(v * scale));
  return out;
}

TEST(Filter3x3, KernelIsReadRowByRowUnmirroredAndTruncated) {
  auto l8 = make_image<uint8_t>(ColorType::L8, 3, 3, grid_scaled<uint8_t>(1));
  ASSERT_TRUE(filter3x3(l8, kRamp).ok());
  EXPECT_EQ(samples_of<uint8_t>(l8), (std::vector<uint8_t>{0, 0, 0, 0, 64, 0, 0, 0, 0}));

  auto l16 = make_image<uint16_t>(ColorType::L16, 3, 3, grid_scaled<uint16_t>(257));
  ASSERT_TRUE(filter3x3(l16, kRamp).ok());
  EXPECT_EQ(samples_of<uint16_t>(l16)[4], 16636);  // 748641 / 45 = 16636.47

  // Float samples p / 128: stored as computed, not truncated.
  std::vector<float> reals;
  // The second and third channels are constant 0 and 1, so the centre must return exactly those
  // values; anything else would mean that channels leak into each other.
  for (int v : kGrid) append<float>(reals, {v / 128.0f, 0.0f, 1.0f});
  auto rgb = make_image<float>(ColorType::Rgb32F, 3, 3, reals);
  ASSERT_TRUE(filter3x3(rgb, kRamp).ok());
  const auto out = samples_of<float>(rgb);
  // The centre is pixel 4 and its three channels start at 4 · 3 = 12; indices 0 to 2 and 24 to 26
  // are two opposite corners.
  EXPECT_EQ(out[12], 0.5057291388511658f);
  EXPECT_EQ(out[13], 0.0f);
  EXPECT_EQ(out[14], 1.0f);
  EXPECT_EQ(out[0] + out[1] + out[2] + out[24] + out[25] + out[26], 0.0f);
}

TEST(Filter3x3, BorderIsZeroInEveryChannel) {
  std::vector<uint8_t> pixels;
  for (int i = 0; i < 16; ++i) append<uint8_t>(pixels, {uint8_t(10 * i), 7, 200, 255});
  auto image = make_image<uint8_t>(ColorType::Rgba8, 4, 4, pixels);
  // This kernel copies the centre with divisor 1, so a change in a pixel can only come from the
  // border rule.
  ASSERT_TRUE(filter3x3(image, {0, 0, 0, 0, 1, 0, 0, 0, 0}).ok());
  const auto out = samples_of<uint8_t>(image);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const bool interior = x >= 1 && x <= 2 && y >= 1 && y <= 2;
      const size_t i = (y * 4 + x) * 4;
      const std::vector<uint8_t> px(out.begin() + i, out.begin() + i + 4);
      const std::vector<uint8_t> want =
          interior ? std::vector<uint8_t>{uint8_t(10 * (y * 4 + x)), 7, 200, 255}
                   : std::vector<uint8_t>{0, 0, 0, 0};
      EXPECT_EQ(px, want) << x << "," << y;
    }
  }
}

TEST(Filter3x3, DivisorAndClamping) {
  // Nine zeros: the divisor becomes 1 and the interior 0.
  auto zeros = make_image<uint8_t>(ColorType::L8, 3, 3, std::vector<uint8_t>(9, 100));
  ASSERT_TRUE(filter3x3(zeros, {}).ok());
  EXPECT_EQ(samples_of<uint8_t>(zeros), std::vector<uint8_t>(9, 0));

  auto ones = make_image<uint8_t>(ColorType::L8, 3, 3, std::vector<uint8_t>(9, 100));
  ASSERT_TRUE(filter3x3(ones, {1, 1, 1, 1, 1, 1, 1, 1, 1}).ok());
  EXPECT_EQ(samples_of<uint8_t>(ones), (std::vector<uint8_t>{0, 0, 0, 0, 100, 0, 0, 0, 0}));

  // 2·centre − upper left: 2·50 − 10 = 90 here, 2·10 − 97 below 0 on the mirrored grid,
  // and above the maximum on float samples.
  const Kernel sharpen = {-1, 0, 0, 0, 2, 0, 0, 0, 0};
  auto up = make_image<uint8_t>(ColorType::L8, 3, 3, grid_scaled<uint8_t>(1));
  ASSERT_TRUE(filter3x3(up, sharpen).ok());
  EXPECT_EQ(samples_of<uint8_t>(up)[4], 90);
  auto down = make_image<uint16_t>(ColorType::L16, 3, 3, {97, 0, 0, 0, 10, 0, 0, 0, 0});
  ASSERT_TRUE(filter3x3(down, sharpen).ok());
  EXPECT_EQ(samples_of<uint16_t>(down)[4], 0);
  // The first channel reaches 2 · 0.75 − 0.25 = 1.25 and clamps to 1, while the second stays at
  // 1.5 − 0.75 = 0.75.
  auto over = make_image<float>(ColorType::Rgb32F, 3, 3, std::vector<float>(27, 0.75f));
  std::get<SampleVec<float>>(over.samples)[0] = 0.25f;
  ASSERT_TRUE(filter3x3(over, sharpen).ok());
  EXPECT_EQ(samples_of<float>(over)[12], 1.0f);
  EXPECT_EQ(samples_of<float>(over)[13], 0.75f);
}

TEST(Filter3x3, SmallAndEmptyImagesComeOutZero) {
  // No size here has three pixels in both directions, so no pixel has a full neighbourhood. The
  // sizes with a zero side check that an empty buffer passes through with its dimensions kept.
  const std::pair<uint32_t, uint32_t> sizes[] = {{2, 2}, {1, 1}, {1, 5}, {5, 1},
                                                 {2, 7}, {0, 0}, {0, 5}, {5, 0}};
  for (auto [w, h] : sizes) {
    auto image =
        make_image<uint16_t>(ColorType::La16, w, h, std::vector<uint16_t>(size_t{w} * h * 2, 1234));
    ASSERT_TRUE(filter3x3(image, kRamp).ok());
    EXPECT_EQ(image.width, w);
    EXPECT_EQ(image.height, h);
    EXPECT_EQ(samples_of<uint16_t>(image), std::vector<uint16_t>(size_t{w} * h * 2, 0));
  }
}

}  // namespace
}  // namespace imgbind::transformer
