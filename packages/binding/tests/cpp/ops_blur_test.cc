/*
 * Checks blur, which changes the image in place, against fixed results for tiny images and against
 * a direct evaluation of its definition for large ones. The small cases cover the sample depths,
 * unusual sigmas and clamping. The large ones compare with Reference, which evaluates one line at
 * a time, first down the columns and then along the rows, and is rounded by to_u8 at the very end.
 * Since results must match exactly, Reference has to keep its order of float operations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "image_builders.h"
#include "transformer/ops/operations.h"

namespace imgbind::transformer {
namespace {

using testing::make_image;
using testing::samples_of;

TEST(Blur, SpikeOnEveryDepthAndBothDirections) {
  // σ = 1 on a line of three: the edge windows keep taps 0..2 of G, the middle one
  // G(−1), G(0), G(1), each renormalised by its own sum.
  auto column = make_image<uint8_t>(ColorType::L8, 1, 3, {0, 255, 0});
  auto row = make_image<uint8_t>(ColorType::L8, 3, 1, {0, 255, 0});
  auto deep = make_image<uint16_t>(ColorType::L16, 1, 3, {0, 65535, 0});
  auto real = make_image<float>(ColorType::Rgb32F, 3, 1, {0, 0, 0, 1, 0, 0, 0, 0, 0});
  ASSERT_TRUE(blur(column, 1.0f).ok());
  ASSERT_TRUE(blur(row, 1.0f).ok());
  ASSERT_TRUE(blur(deep, 1.0f).ok());
  ASSERT_TRUE(blur(real, 1.0f).ok());
  // G(0), G(1) and G(2) are about 0.3989, 0.2420 and 0.0540. At an edge the spike weighs 0.2420 /
  // 0.6949 = 0.3482, and 255 times that is 88.8, giving 89. In the middle it weighs 0.3989 /
  // 0.8829 = 0.4519, giving 115.
  EXPECT_EQ(samples_of<uint8_t>(column), (std::vector<uint8_t>{89, 115, 89}));
  EXPECT_EQ(samples_of<uint8_t>(row), (std::vector<uint8_t>{89, 115, 89}));
  EXPECT_EQ(samples_of<uint16_t>(deep), (std::vector<uint16_t>{22820, 29613, 22820}));
  const auto out = samples_of<float>(real);
  EXPECT_FLOAT_EQ(out[0], 0.3482074439525604f);
  EXPECT_FLOAT_EQ(out[3], 0.45186278223991394f);
  EXPECT_FLOAT_EQ(out[6], 0.3482074439525604f);
  // Green of the first pixel: the red spike must not leak into other channels.
  EXPECT_EQ(out[1], 0.0f);
}

TEST(Blur, TwoByTwoOnEveryDepth) {
  auto l8 = make_image<uint8_t>(ColorType::La8, 2, 2, {10, 0, 200, 0, 60, 0, 255, 0});
  auto l16 = make_image<uint16_t>(ColorType::L16, 2, 2, {1000, 50000, 20000, 65535});
  auto f32 = make_image<float>(ColorType::Rgba32F, 2, 2,
                               {0.25f, 0, 0, 0, 1.0f, 0, 0, 0, 0.0f, 0, 0, 0, 0.5f, 0, 0, 0});
  ASSERT_TRUE(blur(l8, 1.0f).ok());
  ASSERT_TRUE(blur(l16, 1.0f).ok());
  ASSERT_TRUE(blur(f32, 1.0f).ok());
  // On a line of two, a sample weighs 0.6225 and its neighbour 0.3775. The left column gives 10 ×
  // 0.6225 + 60 × 0.3775 = 28.9 and the right one 220.8, and the row pass then gives 28.9 × 0.6225
  // + 220.8 × 0.3775 = 101.3, stored as 101.
  EXPECT_EQ(samples_of<uint8_t>(l8), (std::vector<uint8_t>{101, 0, 148, 0, 114, 0, 161, 0}));
  EXPECT_EQ(samples_of<uint16_t>(l16), (std::vector<uint16_t>{26179, 37859, 30512, 41985}));
  const auto out = samples_of<float>(f32);
  EXPECT_FLOAT_EQ(out[0], 0.40313613414764404f);
  EXPECT_FLOAT_EQ(out[4], 0.5637084245681763f);
  EXPECT_FLOAT_EQ(out[8], 0.3187897503376007f);
  EXPECT_FLOAT_EQ(out[12], 0.46436581015586853f);
}

TEST(Blur, NonPositiveSigmaMeansOne) {
  for (float sigma : {0.0f, -3.0f}) {
    auto image = make_image<uint8_t>(ColorType::L8, 1, 3, {0, 255, 0});
    ASSERT_TRUE(blur(image, sigma).ok());
    EXPECT_EQ(samples_of<uint8_t>(image), (std::vector<uint8_t>{89, 115, 89})) << sigma;
  }
}

TEST(Blur, TinySigmaIsOneTap) {
  // The window runs from floor(i + 0.5 − 2σ) to ceil(i + 0.5 + 2σ). At σ = 0.25 that is exactly i
  // to i + 1, one tap with weight 1, and any larger σ would reach the neighbours.
  for (float sigma : {0.01f, 0.25f}) {
    auto ints =
        make_image<uint16_t>(ColorType::Rgb16, 2, 2, {0, 1, 2, 65535, 40000, 3, 9, 8, 7, 6, 5, 4});
    const DecodedImage before = ints;
    ASSERT_TRUE(blur(ints, sigma).ok());
    EXPECT_EQ(ints.samples, before.samples) << sigma;

    auto reals = make_image<float>(ColorType::Rgb32F, 1, 1, {1.5f, -0.5f, 0.3f});
    ASSERT_TRUE(blur(reals, sigma).ok());
    // Even with a single tap, float samples are clamped to [0, 1], so 1.5 and −0.5 change while
    // 0.3 comes back exactly.
    EXPECT_EQ(samples_of<float>(reals), (std::vector<float>{1.0f, 0.0f, 0.3f})) << sigma;
  }
}

TEST(Blur, DegenerateSigmaFinishes) {
  // In float, squaring 1e-30f underflows to 0 and squaring 1e30f overflows to infinity. The test
  // asks for a successful return and leaves the sample values open.
  for (float sigma : {NAN, INFINITY, 1e-30f, 1e30f}) {
    auto image = make_image<uint8_t>(ColorType::Rgba8, 3, 2, std::vector<uint8_t>(24, 200));
    EXPECT_TRUE(blur(image, sigma).ok()) << sigma;
    auto reals = make_image<float>(ColorType::Rgb32F, 2, 3, std::vector<float>(18, 0.5f));
    EXPECT_TRUE(blur(reals, sigma).ok()) << sigma;
  }
}

// The blur written out directly from its definition, one output sample at a time.
struct Reference {
  // Used as given: unlike blur, nothing here replaces zero or negative values by 1, so pass a
  // positive sigma.
  float sigma;

  float gaussian(float x) const {
    // The factor in front cancels mathematically when line divides by the sum, but it still takes
    // part in float rounding, so dropping it could change the last bits.
    return (1.0f / (sigma * 2.5066283f)) * std::exp(-(x * x) / ((sigma * sigma) * 2.0f));
  }

  // Output i of a line of n samples read through `at`.
  template <class At>
  float line(uint32_t i, uint32_t n, At at) const {
    // For i = 10 and σ = 2.5 well inside a line, m = 10.5 and s = 5, so the window is floor(5.5) =
    // 5 up to but excluding ceil(15.5) = 16, or 11 taps. Near the ends it is cut to the line, and
    // the lower bound left + 1 keeps at least one tap. n must be at least 1.
    const float m = static_cast<float>(i) + 0.5f;
    const float s = sigma + sigma;
    const int64_t left =
        std::clamp<int64_t>(static_cast<int64_t>(std::floor(m - s)), 0, int64_t{n} - 1);
    const int64_t right =
        std::clamp<int64_t>(static_cast<int64_t>(std::ceil(m + s)), left + 1, int64_t{n});
    std::vector<float> w;
    float sum = 0.0f;
    for (int64_t j = left; j < right; ++j) {
      // The distance is taken from the rounded m, not from i. At i = 8388608, i + 0.5 rounds back
      // to 8388608, so m − 0.5 is 8388607.5 and tap i lies at distance 0.5 instead of 0.
      // Simplifying this to j − i would break the match for very wide images.
      w.push_back(gaussian(static_cast<float>(j) - (m - 0.5f)));
      sum = sum + w.back();
    }
    float out = 0.0f;
    for (int64_t j = left; j < right; ++j) out = out + at(j) * (w[j - left] / sum);
    return out;
  }
};

// Clamping before the cast keeps the value in range for uint8_t; std::round takes halves away from
// zero, so 2.5 becomes 3.
uint8_t to_u8(float v) { return static_cast<uint8_t>(std::round(std::clamp(v, 0.0f, 255.0f))); }

TEST(Blur, WideImageMatchesDefinitionAcrossStrips) {
  // Rows of over a megabyte split the vertical pass into several strips.
  constexpr uint32_t kWidth = 70000;
  constexpr uint32_t kHeight = 7;
  std::mt19937 rng(7);
  // One row is 70000 × 4 samples, which as 4-byte floats take 1,120,000 bytes.
  std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 4);
  for (auto& v : pixels) v = static_cast<uint8_t>(rng());
  auto image = make_image<uint8_t>(ColorType::Rgba8, kWidth, kHeight, pixels);
  const float sigma = 2.5f;
  ASSERT_TRUE(blur(image, sigma).ok());
  const auto out = samples_of<uint8_t>(image);

  const Reference ref{sigma};
  // The column results stay unrounded floats for the row pass. Rounding them here, or running the
  // rows first, could give different final samples.
  std::vector<float> vertical(pixels.size());
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (size_t s = 0; s < size_t{kWidth} * 4; ++s) {
      vertical[y * size_t{kWidth} * 4 + s] = ref.line(y, kHeight, [&](int64_t j) {
        return static_cast<float>(pixels[j * size_t{kWidth} * 4 + s]);
      });
    }
  }
  size_t mismatches = 0;
  for (uint32_t y = 0; y < kHeight; ++y) {
    const float* row = vertical.data() + y * size_t{kWidth} * 4;
    for (uint32_t x = 0; x < kWidth; ++x) {
      for (unsigned c = 0; c < 4; ++c) {
        const float v = ref.line(x, kWidth, [&](int64_t j) { return row[j * 4 + c]; });
        // Mismatches are counted rather than asserted one by one, so an error across the 1,960,000
        // samples yields a single failure message.
        mismatches += out[(y * size_t{kWidth} + x) * 4 + c] != to_u8(v);
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST(Blur, PositionsBeyondExactFloatsFollowTheDefinition) {
  // From 2^23 on, i + 0.5 is no longer exact, so neighbouring windows differ in shape.
  constexpr uint32_t kWidth = (1u << 23) + 64;
  std::vector<uint8_t> pixels(kWidth);
  std::mt19937 rng(11);
  for (auto& v : pixels) v = static_cast<uint8_t>(rng());
  auto image = make_image<uint8_t>(ColorType::L8, kWidth, 1, pixels);
  const float sigma = 1.5f;
  ASSERT_TRUE(blur(image, sigma).ok());
  const auto& out = std::get<SampleVec<uint8_t>>(image.samples);

  const Reference ref{sigma};
  const auto at = [&](int64_t j) { return static_cast<float>(pixels[j]); };
  // Begins 128 columns before 2^23 and ends 64 after it, covering both sides of the point where
  // the float positions lose precision without evaluating the whole line.
  for (uint32_t x = kWidth - 192; x < kWidth; ++x) {
    ASSERT_EQ(out[x], to_u8(ref.line(x, kWidth, at))) << "column " << x;
  }
  // With σ = 1.5 the windows of the first three columns are cut off at the left edge; the later
  // ones are whole.
  for (uint32_t x = 0; x < 8; ++x) ASSERT_EQ(out[x], to_u8(ref.line(x, kWidth, at))) << x;
}

}  // namespace
}  // namespace imgbind::transformer
