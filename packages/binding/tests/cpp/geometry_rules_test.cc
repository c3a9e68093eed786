/*
 * Pins the arithmetic that turns a source size and a request into output sizes and cut-outs,
 * without touching pixels. The height, fit and crop rules are checked alone first, then the two
 * plans, where a missing height, the fit and the cut act together. The tables hold exact results,
 * including rounding, saturation and zero sides, so a change in the order or precision of a
 * calculation shows up as a difference of one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "resize_request.h"
#include "transformer/geometry/resize_rules.h"

namespace imgbind::transformer {
namespace {

using imgbind::testing::resize_to;

// The largest 32-bit size, which is where results that are too large or infinite saturate.
constexpr uint32_t kMax = 4294967295u;

TEST(HeightRule, SinglePrecisionTruncatedAndSaturated) {
  struct Case {
    uint32_t width, source_w, source_h, expected;
  };
  // The order of operations matters: 800 / 48 in single precision is just under 16.6667, and times
  // 27 it gives 449.99997, cut to 449. Taking 27 / 48 = 0.5625 first would give exactly 450. In
  // the same way 500 / 15 * 15 ends at 499.
  const Case cases[] = {
      {100, 400, 300, 75},   {800, 48, 27, 449},  // 450 in exact arithmetic
      {500, 15, 15, 499},    {1, 3, 1, 0},
      {kMax, 1, kMax, kMax},  // the product overflows the 32-bit range
      {5, 0, 10, kMax},       // division by zero: infinity
      {0, 0, 10, 0},          // 0 / 0
      {5, 0, 0, 0},           // infinity × 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(height_for_width(c.width, {c.source_w, c.source_h}), c.expected)
        << c.width << " on " << c.source_w << "x" << c.source_h;
  }
}

TEST(FitRule, RatiosRoundingAndClamps) {
  struct Case {
    Size source, requested;
    bool cover;
    Size expected;
  };
  // Cover takes the larger of the two side ratios and inside the smaller. For 400 x 300 into 200 x
  // 200 these are 0.667 and 0.5, so cover gives 400 * 0.667 = 267 wide and inside 300 * 0.5 = 150
  // high. Neither side may come out as 0.
  const Case cases[] = {
      {{400, 300}, {200, 200}, true, {267, 200}},
      {{400, 300}, {200, 200}, false, {200, 150}},
      {{1000, 667}, {333, 333}, false, {333, 222}},
      {{4, 10}, {1, 100}, false, {1, 3}},  // 2.5 rounds away from zero
      {{5, 1}, {1, 100}, false, {1, 1}},   // 0.2 rounds to 0, raised to 1
      // the Cover intermediate of a 1000 x 1 image asked for 1000 x 1000 ...
      {{1000, 1}, {1000, 1000}, true, {1000000, 1000}},
      // ... and past the 32-bit range, where the other side follows the clamp
      {{1000, 1}, {1000, kMax}, true, {kMax, 4294967}},
      {{1, 1000}, {kMax, 1000}, true, {4294967, kMax}},
      // a zero side: infinite or undefined ratios stay bounded
      {{0, 5}, {10, 10}, true, {1, kMax}},
      {{0, 5}, {10, 10}, false, {1, 10}},
      {{0, 5}, {0, 10}, true, {1, 10}},  // NaN ratio: the other one is taken
  };
  for (const Case& c : cases) {
    const Size got = fit_size(c.source, c.requested, c.cover);
    EXPECT_EQ(got, c.expected) << c.source.width << "x" << c.source.height << " -> "
                               << c.requested.width << "x" << c.requested.height << " "
                               << (c.cover ? "cover" : "inside") << ": " << got.width << "x"
                               << got.height;
  }
}

TEST(CropRule, ClampsToTheImage) {
  struct Case {
    CropArgs box, expected;
  };
  // The origin is clamped first, then the size to what is left: x = 200 becomes 120, leaving width
  // 0. In the last case 1 + 4294967295 would wrap to 0 in 32 bits, yet the box must still reach
  // the edges with 119 x 79.
  const Case cases[] = {
      {{50, 50, 100, 100}, {50, 50, 70, 30}}, {{200, 0, 10, 10}, {120, 0, 0, 10}},
      {{0, 80, 10, 10}, {0, 80, 10, 0}},      {{kMax, kMax, kMax, kMax}, {120, 80, 0, 0}},
      {{1, 1, kMax, kMax}, {1, 1, 119, 79}},
  };
  for (const Case& c : cases) {
    const CropArgs got = clamp_crop({120, 80}, c.box);
    EXPECT_EQ(got.x, c.expected.x);
    EXPECT_EQ(got.y, c.expected.y);
    EXPECT_EQ(got.width, c.expected.width);
    EXPECT_EQ(got.height, c.expected.height);
  }
}

TEST(ResizePlan, FitsAndTheCoverCut) {
  struct Case {
    Size source;
    ResizeRequest<ResizeFilterType> request;
    Size scaled;
    CropArgs window;
    bool unchanged;
  };
  // The cut is centred and an odd remainder rounds down: (267 - 200) / 2 = 33.5 gives an offset of
  // 33, and (450 - 449) / 2 gives 0. A plan counts as unchanged when the result has the source's
  // size, whether the fit is Inside or left out.
  const Case cases[] = {
      {{400, 300}, resize_to<ResizeFilterType>(100, {}), {100, 75}, {0, 0, 100, 75}, false},
      // the height rule gives 449; Cover scales to 800 x 450 and cuts one row
      {{48, 27}, resize_to<ResizeFilterType>(800, {}), {800, 450}, {0, 0, 800, 449}, false},
      {{400, 300}, resize_to<ResizeFilterType>(200, 200), {267, 200}, {33, 0, 200, 200}, false},
      {{300, 400}, resize_to<ResizeFilterType>(200, 200), {200, 267}, {0, 33, 200, 200}, false},
      {{400, 300},
       resize_to<ResizeFilterType>(200, 200, ResizeFit::Inside),
       {200, 150},
       {0, 0, 200, 150},
       false},
      {{400, 300},
       resize_to<ResizeFilterType>(200, 200, ResizeFit::Fill),
       {200, 200},
       {0, 0, 200, 200},
       false},
      {{400, 300},
       resize_to<ResizeFilterType>(400, 300, ResizeFit::Inside),
       {400, 300},
       {0, 0, 400, 300},
       true},
      {{400, 300}, resize_to<ResizeFilterType>(400, 300), {400, 300}, {0, 0, 400, 300}, true},
      {{1000, 1},
       resize_to<ResizeFilterType>(1000, 1000),
       {1000000, 1000},
       {499500, 0, 1000, 1000},
       false},
      // the clamped intermediate is narrower than the request: the cut is clamped too
      {{1000, 1},
       resize_to<ResizeFilterType>(1000, kMax),
       {kMax, 4294967},
       {2147483147, 0, 1000, 4294967},
       false},
  };
  for (const Case& c : cases) {
    const ResizePlan plan = plan_resize(c.source, c.request);
    // Reads the optional width directly, so each case in the table has to give one.
    SCOPED_TRACE(::testing::Message()
                 << c.source.width << "x" << c.source.height << " -> " << *c.request.width);
    EXPECT_EQ(plan.scaled, c.scaled);
    EXPECT_EQ(plan.window.x, c.window.x);
    EXPECT_EQ(plan.window.y, c.window.y);
    EXPECT_EQ(plan.window.width, c.window.width);
    EXPECT_EQ(plan.window.height, c.window.height);
    EXPECT_EQ(plan.unchanged, c.unchanged);
    EXPECT_EQ(plan.filter, ResizeFilterType::Lanczos3);
  }
}

TEST(FastResizePlan, RegionsAndSizes) {
  struct Case {
    Size source;
    ResizeRequest<FastResizeFilter> request;
    Size destination;
    SourceRegion region;
  };
  // There is no intermediate here: the cut is made in source coordinates and may be fractional.
  // For 10 x 10 into 3 x 2 the region keeps the full width, its height is 10 * 2 / 3 = 6.667 and
  // its top (10 - 6.667) / 2 = 1.667. Inside and Fill read the whole source.
  const Case cases[] = {
      {{400, 300}, resize_to<FastResizeFilter>(200, 200), {200, 200}, {50, 0, 300, 300}},
      {{300, 400}, resize_to<FastResizeFilter>(200, 200), {200, 200}, {0, 50, 300, 300}},
      {{400, 300}, resize_to<FastResizeFilter>(200, {}), {200, 150}, {0, 0, 400, 300}},
      {{400, 300},
       resize_to<FastResizeFilter>(200, 200, ResizeFit::Fill),
       {200, 200},
       {0, 0, 400, 300}},
      {{1000, 667},
       resize_to<FastResizeFilter>(333, 333, ResizeFit::Inside),
       {333, 222},
       {0, 0, 1000, 667}},
      {{10, 10},
       resize_to<FastResizeFilter>(3, 2),
       {3, 2},
       {0, 1.6666666666666667, 10, 6.666666666666667}},
  };
  for (const Case& c : cases) {
    const FastResizePlan plan = plan_fast_resize(c.source, c.request);
    SCOPED_TRACE(::testing::Message()
                 << c.source.width << "x" << c.source.height << " -> " << *c.request.width);
    EXPECT_EQ(plan.destination, c.destination);
    // Compares with a tolerance of a few units in the last place, as thirds have no exact double
    // value.
    EXPECT_DOUBLE_EQ(plan.region.left, c.region.left);
    EXPECT_DOUBLE_EQ(plan.region.top, c.region.top);
    EXPECT_DOUBLE_EQ(plan.region.width, c.region.width);
    EXPECT_DOUBLE_EQ(plan.region.height, c.region.height);
    EXPECT_EQ(plan.filter, FastResizeFilter::Lanczos3);
  }
}

}  // namespace
}  // namespace imgbind::transformer
