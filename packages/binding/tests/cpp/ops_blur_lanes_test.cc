/*
 * Holds the fast blur code to its scalar counterparts, bit for bit: first the weighted sums, then
 * the rounding to integers, then whole images through blur_image and detail::blur_image_reference.
 * Inputs come from random_samples with fixed seeds, so a failure repeats on the next run. Exact
 * comparison means that a change in the order of float operations on one side must be made on the
 * other as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "image_builders.h"
#include "transformer/ops/blur_lanes.h"
#include "transformer/ops/operations.h"

namespace imgbind::transformer {
namespace {

using testing::make_image;

// Integers over the whole range; floats also NaN, infinities, −0 and values outside [0, 1].
template <class T>
std::vector<T> random_samples(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<T> out(count);
  for (size_t i = 0; i < count; ++i) {
    if constexpr (std::is_floating_point_v<T>) {
      constexpr float kSpecial[] = {NAN, INFINITY, -INFINITY, -0.0f, 3.0e38f, -2.5f, 1e-40f};
      const uint32_t r = rng();
      // About one float in 17 is a special value and the rest run from −0.2 to just under 1.2. For
      // example, r = 34 is divisible by 17 and 34 % 7 = 6 picks 1e-40f, a subnormal, while r = 500
      // gives 0.5 − 0.2 = 0.3.
      out[i] = r % 17 == 0 ? kSpecial[r % 7] : static_cast<float>(r % 1400) / 1000.0f - 0.2f;
    } else {
      out[i] = static_cast<T>(rng());
    }
  }
  return out;
}

// Equal bits, except that any NaN equals any other: which operand's payload an addition
// of two NaNs keeps is up to the compiler's choice of operand order.
bool same_bits(const float* a, const float* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const bool nans = std::isnan(a[i]) && std::isnan(b[i]);
    // Comparing bytes also tells −0.0f from 0.0f, which == would treat as equal.
    if (!nans && std::memcmp(a + i, b + i, sizeof(float)) != 0) return false;
  }
  return true;
}

bool same_samples(const DecodedImage& a, const DecodedImage& b) {
  if (a.byte_size() != b.byte_size()) return false;
  if (const auto* fa = std::get_if<SampleVec<float>>(&a.samples)) {
    // Both images must hold the same sample type. If `a` holds floats and `b` does not, std::get
    // throws instead of returning false.
    return same_bits(fa->data(), std::get<SampleVec<float>>(b.samples).data(), fa->size());
  }
  return std::memcmp(a.data(), b.data(), a.byte_size()) == 0;
}

// The weights come from random_samples too, so they can include NaN and infinities, and the two
// forms must agree on how those spread through the sums.
template <class Src>
void expect_sums_match(uint32_t seed) {
  const std::vector<float> weights = random_samples<float>(13, seed);
  const std::vector<Src> src = random_samples<Src>(4096, seed + 1);
  for (size_t taps : {size_t{1}, size_t{2}, size_t{7}, size_t{13}}) {
    const std::span<const float> w(weights.data(), taps);
    for (size_t stride : {size_t{1}, size_t{3}, size_t{4}, size_t{97}}) {
      // The lengths sit on and beside 4, 16 and 32, where a loop over whole vectors hands over to
      // its remainder. Length 0 must write nothing.
      for (size_t len : {0, 1, 3, 4, 15, 16, 17, 31, 32, 33, 63, 250}) {
        // One extra element filled with 7.0f follows each output. Since len + 1 elements are
        // compared, a write past the end by one form alone shows up as a difference.
        std::vector<float> fast(len + 1, 7.0f);
        std::vector<float> scalar(len + 1, 7.0f);
        // The offset of 5 samples starts the source away from the beginning of its allocation, so
        // the code cannot count on aligned loads.
        weighted_sums(src.data() + 5, stride, w, len, fast.data());
        weighted_sums_scalar(src.data() + 5, stride, w, len, scalar.data());
        ASSERT_TRUE(same_bits(fast.data(), scalar.data(), len + 1))
            << "taps " << taps << " stride " << stride << " len " << len;
      }
    }
  }
}

TEST(BlurLanes, WeightedSumsMatchTheScalarFormBitForBit) {
  expect_sums_match<uint8_t>(1);
  expect_sums_match<uint16_t>(2);
  expect_sums_match<float>(3);
}

template <class T>
void expect_rounding_matches() {
  constexpr float kMax = static_cast<float>(std::numeric_limits<T>::max());
  // These values sit where rounding goes wrong easily. 0.49999997f + 0.5f gives 1.0f in float, so
  // rounding by adding a half and truncating would return 1 instead of 0. 2.5f tells rounding
  // halves upwards from rounding them to even, and values around kMax test the clamp.
  std::vector<float> values = {
      NAN,  -NAN, INFINITY,    -INFINITY,       -0.0f, 0.0f,        1e-40f, 0.49999997f, 0.5f,
      1.5f, 2.5f, kMax - 0.5f, kMax - 0.50001f, kMax,  kMax + 0.5f, 1e10f,  -1e10f,      -0.5f};
  const std::vector<float> more = random_samples<float>(300, 9);
  // Scaling by kMax spreads the ordinary samples over the target range and a little beyond it,
  // roughly −51 to 306 for uint8_t, so both clamps are exercised.
  for (float v : more) values.push_back(v * kMax);
  for (size_t n : {size_t{0}, size_t{5}, size_t{64}, size_t{127}, values.size()}) {
    std::vector<T> out(n);
    clamp_round_all(values.data(), n, out.data());
    for (size_t i = 0; i < n; ++i) {
      ASSERT_EQ(out[i], clamp_round<T>(values[i])) << "value " << values[i];
    }
  }
}

TEST(BlurLanes, RoundingMatchesTheScalarForm) {
  expect_rounding_matches<uint8_t>();
  expect_rounding_matches<uint16_t>();
}

// Differs from the helper of the same name in image_builders.h, whose values stay within the
// layout's range: float layouts here also get NaN, infinities and values outside [0, 1]. The
// dispatch supplies the sample type and channel count, so the sample count matches the layout.
DecodedImage random_image(ColorType layout, uint32_t width, uint32_t height, uint32_t seed) {
  DecodedImage out;
  dispatch_layout(layout, [&]<class T, unsigned C>() {
    out = make_image<T>(layout, width, height, random_samples<T>(size_t{width} * height * C, seed));
  });
  return out;
}

TEST(BlurLanes, BlurMatchesTheScalarReferenceOnEveryLayout) {
  // Single pixels, lines narrower than a vector, odd sizes, and an image large enough to
  // be split into bands of rows.
  constexpr uint32_t kSizes[][2] = {{1, 1},  {1, 17},  {17, 1},   {15, 2},
                                    {3, 15}, {33, 31}, {601, 230}};
  constexpr ColorType kLayouts[] = {
      ColorType::L8,   ColorType::La8,   ColorType::Rgb8,   ColorType::Rgba8,  ColorType::L16,
      ColorType::La16, ColorType::Rgb16, ColorType::Rgba16, ColorType::Rgb32F, ColorType::Rgba32F};
  uint32_t seed = 100;
  for (const ColorType layout : kLayouts) {
    for (const auto& size : kSizes) {
      // The seed advances for each pair of layout and size, and the four sigmas then share one
      // image. The message names layout, size and sigma, which is enough to find the failing
      // combination.
      const DecodedImage image = random_image(layout, size[0], size[1], ++seed);
      for (float sigma : {0.5f, 1.5f, 3.0f, 9.0f}) {
        auto fast = blur_image(image, sigma);
        auto reference = detail::blur_image_reference(image, sigma);
        ASSERT_TRUE(fast.ok());
        ASSERT_TRUE(reference.ok());
        EXPECT_TRUE(same_samples(fast.value(), reference.value()))
            << "layout " << static_cast<int>(layout) << ", " << size[0] << "x" << size[1]
            << ", sigma " << sigma;
      }
    }
  }
}

TEST(BlurLanes, BlurMatchesTheScalarReferenceAcrossSeveralStripsPerBand) {
  // An intermediate of over 4 MiB, so each band of rows takes more than one strip.
  for (const ColorType layout : {ColorType::L8, ColorType::Rgba8, ColorType::Rgba32F}) {
    // L8 is the smallest of the three: 1200 × 1000 samples held as 4-byte floats are 4.8 million
    // bytes, just above 4 MiB. Shrinking the image could drop it below the size this test needs.
    const DecodedImage image = random_image(layout, 1200, 1000, 7);
    auto fast = blur_image(image, 2.0f);
    auto reference = detail::blur_image_reference(image, 2.0f);
    ASSERT_TRUE(fast.ok());
    ASSERT_TRUE(reference.ok());
    EXPECT_TRUE(same_samples(fast.value(), reference.value())) << static_cast<int>(layout);
  }
}

}  // namespace
}  // namespace imgbind::transformer
