/*
 * Checks resizing on small synthetic images, mostly through properties that must hold for each
 * filter in the list: equal sizes copy, constants stay constant, a window equals a cut of the
 * whole. Builders make the input, resample_whole asks for the full target, and sample_at or
 * same_pixels reads the result. resample_row narrows this to one row so that results worked out by
 * hand can be compared number by number. The last test asks for filter taps directly and expects
 * an error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "image_builders.h"
#include "transformer/geometry/crop.h"
#include "transformer/resample/resample.h"
#include "transformer/resample/taps.h"

namespace imgbind::transformer {
namespace {

using imgbind::testing::make_image;
using imgbind::testing::random_image;
using imgbind::testing::same_pixels;
using imgbind::testing::sample_at;

constexpr ResizeFilterType kFilters[] = {ResizeFilterType::Nearest, ResizeFilterType::Triangle,
                                         ResizeFilterType::CatmullRom, ResizeFilterType::Gaussian,
                                         ResizeFilterType::Lanczos3};
constexpr ColorType kLayouts[] = {ColorType::L8,     ColorType::Rgb8,   ColorType::La16,
                                  ColorType::Rgba16, ColorType::Rgb32F, ColorType::Rgba32F};

Result<DecodedImage> resample_whole(const DecodedImage& image, uint32_t w, uint32_t h,
                                    ResizeFilterType filter) {
  // The window spans the whole target, so nothing is cut off.
  return resample_image(image, w, h, {0, 0, w, h}, filter);
}

// One-row L8 image through one filter; returns its samples.
std::vector<double> resample_row(std::vector<double> row, uint32_t w, ResizeFilterType filter) {
  const DecodedImage image = make_image(ColorType::L8, static_cast<uint32_t>(row.size()), 1,
                                        [&](uint32_t x, auto, auto) { return row[x]; });
  auto out = resample_whole(image, w, 1, filter);
  std::vector<double> got;
  // A failed resize skips the loop and returns an empty vector, so the caller's comparison fails
  // without reading an absent image.
  for (uint32_t x = 0; out.ok() && x < w; ++x) got.push_back(sample_at(*out, x, 0, 0));
  return got;
}

TEST(Resample, SameSizeIsAnExactCopy) {
  for (ColorType layout : kLayouts) {
    const DecodedImage image = random_image(layout, 9, 7, 11);
    for (ResizeFilterType filter : kFilters) {
      auto out = resample_whole(image, 9, 7, filter);
      ASSERT_TRUE(out.ok());
      EXPECT_TRUE(same_pixels(*out, image)) << color_type_name(layout);
    }
  }
}

TEST(Resample, ConstantImageStaysConstant) {
  for (ColorType layout : kLayouts) {
    const double top = imgbind::testing::max_sample(layout);
    const double level = top == 1.0 ? 0.7 : top;  // the maximum shows a missing clamp
    const DecodedImage image = make_image(layout, 7, 5, [&](auto...) { return level; });
    for (ResizeFilterType filter : kFilters) {
      // Width grows while height shrinks, then the reverse, then width stays at 7 and only height
      // changes.
      for (auto [w, h] : {std::pair{13u, 3u}, std::pair{3u, 11u}, std::pair{7u, 2u}}) {
        auto out = resample_whole(image, w, h, filter);
        ASSERT_TRUE(out.ok());
        for (uint32_t y = 0; y < h; ++y) {
          for (uint32_t x = 0; x < w; ++x) {
            for (unsigned c = 0; c < channel_count(layout); ++c) {
              // Float weights may sum to slightly more or less than 1, hence the tolerance;
              // integer samples must round back to the level exactly.
              if (top == 1.0) {
                ASSERT_NEAR(sample_at(*out, x, y, c), level, 1e-6);
              } else {
                ASSERT_EQ(sample_at(*out, x, y, c), level) << color_type_name(layout);
              }
            }
          }
        }
      }
    }
  }
}

TEST(Resample, KnownVectors) {
  using V = std::vector<double>;
  // Triangle halving: weights 3/7, 3/7, 1/7 (the kernel widened to two source pixels,
  // cut at the edge and normalised).
  EXPECT_EQ(resample_row({0, 70, 140, 210}, 2, ResizeFilterType::Triangle), (V{50, 160}));
  // Output centres fall at 0.25, 0.75, 1.25 and 1.75 in source units, and source centres at 0.5
  // and 1.5. The second output lies 0.25 and 0.75 away from them, giving 0.75 * 0 + 0.25 * 100 =
  // 25.
  EXPECT_EQ(resample_row({0, 100}, 4, ResizeFilterType::Triangle), (V{0, 25, 75, 100}));
  // 25.25 rounds down to 25 and 75.75 up to 76, so truncation would fail here.
  EXPECT_EQ(resample_row({0, 101}, 4, ResizeFilterType::Triangle), (V{0, 25, 76, 101}));
  // Nearest takes the source pixel under the output centre: (0 + 0.5) * 2 = 1 picks 20 and (1 +
  // 0.5) * 2 = 3 picks 40.
  EXPECT_EQ(resample_row({10, 20, 30, 40}, 2, ResizeFilterType::Nearest), (V{20, 40}));
  EXPECT_EQ(resample_row({10, 20}, 4, ResizeFilterType::Nearest), (V{10, 10, 20, 20}));
  EXPECT_EQ(resample_row({1, 2, 3, 4, 5}, 3, ResizeFilterType::Nearest), (V{1, 3, 5}));
}

TEST(Resample, IntegerResultsAreRoundedAndClampedFloatsAreNot) {
  // A hard edge makes Lanczos ring past both ends of the range.
  const auto edge = [](uint32_t x, auto, auto) { return x < 3 ? 0.0 : 1.0; };
  const DecodedImage f = make_image(ColorType::Rgb32F, 6, 1, edge);
  const DecodedImage u8 = make_image(ColorType::Rgb8, 6, 1,
                                     [&](auto x, auto y, auto c) { return edge(x, y, c) * 255; });
  auto fo = resample_whole(f, 23, 1, ResizeFilterType::Lanczos3);
  auto uo = resample_whole(u8, 23, 1, ResizeFilterType::Lanczos3);
  ASSERT_TRUE(fo.ok() && uo.ok());
  bool below = false, above = false;
  for (uint32_t x = 0; x < 23; ++x) {
    const double v = sample_at(*fo, x, 0, 0);
    below |= v < 0;
    above |= v > 1;
    // The float result is the reference: a value of 1.04 gives 265.2, rounds to 265 and is clamped
    // to 255. The comparison allows one step of difference.
    const double expected = std::clamp(std::round(v * 255), 0.0, 255.0);
    EXPECT_NEAR(sample_at(*uo, x, 0, 0), expected, 1.0) << x;
  }
  // Without overshoot on both sides the clamp would go untested.
  EXPECT_TRUE(below && above);
}

TEST(Resample, WindowIsTheCutOfTheWholeResult) {
  const DecodedImage image = random_image(ColorType::Rgba16, 9, 7, 5);
  for (ResizeFilterType filter : kFilters) {
    auto whole = resample_whole(image, 13, 10, filter);
    // The scale still comes from 13 by 10; the rectangle only selects which part of that result is
    // produced.
    auto window = resample_image(image, 13, 10, {3, 2, 6, 5}, filter);
    ASSERT_TRUE(whole.ok() && window.ok());
    auto cut = crop_image(*whole, {3, 2, 6, 5});
    ASSERT_TRUE(cut.ok());
    EXPECT_TRUE(same_pixels(*window, *cut));
  }
}

TEST(Resample, AKeptAxisIsNotResampled) {
  // Gaussian at scale 1 would blur the column; the kept axis is copied as it is.
  const DecodedImage column =
      make_image(ColorType::L8, 1, 3, [](auto, auto y, auto) { return y * 50; });
  auto wide = resample_whole(column, 4, 3, ResizeFilterType::Gaussian);
  ASSERT_TRUE(wide.ok());
  for (uint32_t y = 0; y < 3; ++y) {
    // Each row is constant, so widening cannot change it, and a difference can only come from
    // filtering down the column.
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(sample_at(*wide, x, y, 0), y * 50);
  }
}

TEST(ResampleTaps, HugeDownscaleFailsBeforeAllocating) {
  const Kernel kernel = resize_kernel(ResizeFilterType::Lanczos3);
  // One output pixel drawing from four billion source pixels.
  auto taps = float_taps({4000000000u, 0, 4e9, 1, 0, 1}, kernel);
  ASSERT_FALSE(taps.ok());
  EXPECT_EQ(taps.error().status, Status::GenericFailure);
  EXPECT_EQ(taps.error().reason, "Memory limit exceeded for the resampling buffers");
}

}  // namespace
}  // namespace imgbind::transformer
