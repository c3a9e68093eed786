/*
 * Resizes random RGBA pictures with fast_resize_rgba and its portable form and demands the same
 * bytes as the scalar reference, then pins the parts beneath: tap weights, alpha arithmetic, error
 * texts and conversion to 8 bits. The comparison tests take their sizes from kJobs, their pixels
 * from random_rgba and their output from run. Fixed seeds keep the pictures the same from run to
 * run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "common/rgba8_reading.h"
#include "transformer/resample/fast_resize.h"
#include "transformer/resample/fast_resize_common.h"
#include "transformer/resample/kernels.h"
#include "transformer/resample/taps.h"

namespace imgbind::transformer {
namespace {

constexpr FastResizeFilter kFilters[] = {FastResizeFilter::Box,      FastResizeFilter::Bilinear,
                                         FastResizeFilter::Hamming,  FastResizeFilter::CatmullRom,
                                         FastResizeFilter::Mitchell, FastResizeFilter::Lanczos3};

// Draws one random number per byte whether or not `opaque` is set, so a seed gives the same
// colours either way and only alpha differs.
std::vector<uint8_t> random_rgba(uint32_t w, uint32_t h, uint32_t seed, bool opaque) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> px(size_t{w} * h * 4);
  for (size_t i = 0; i < px.size(); ++i) {
    // Alpha favours the ends of its range, where premultiplication is most delicate.
    const uint32_t r = rng();
    // The remainder of r by 3 picks alpha: 0 gives transparent, 1 gives opaque, 2 gives the top
    // byte of r.
    px[i] = (i % 4 == 3) ? (opaque ? 255 : (r % 3 == 0 ? 0 : (r % 3 == 1 ? 255 : r >> 24)))
                         : static_cast<uint8_t>(r >> 24);
  }
  return px;
}

// The region is x, y, width and height in source pixels and may be fractional; it must lie inside
// sw × sh, because run expects success.
struct Job {
  uint32_t sw, sh;
  SourceRegion region;
  uint32_t dw, dh;
};

// The jobs shrink one axis while growing the other, cut at fractions of a pixel (8.5 + 47.25 =
// 55.75, inside 64), keep a width, halve exactly and go down to a single pixel.
const Job kJobs[] = {
    {37, 23, {0, 0, 37, 23}, 16, 40},
    {101, 7, {0, 0, 101, 7}, 250, 3},
    {64, 48, {8.5, 0, 47.25, 48}, 20, 20},
    {9, 30, {0, 3.3, 9, 20.1}, 9, 5},
    {5, 5, {0, 0, 5, 5}, 1, 1},
    {300, 2, {0, 0, 300, 2}, 7, 9},
    {200, 150, {0, 0, 200, 150}, 100, 75},
    {3, 4, {0, 0, 3, 4}, 29, 31},
};

enum class Path { Fast, Portable, Reference };

std::vector<uint8_t> run(Path path, const std::vector<uint8_t>& src, const Job& job,
                         FastResizeFilter filter) {
  // The 0xAB fill makes a pixel that just one path leaves unwritten show up as a difference, and
  // it is not a valid opaque alpha either.
  std::vector<uint8_t> dst(size_t{job.dw} * job.dh * 4, 0xAB);
  const RgbaRows rows = rgba_rows(src.data(), job.sw, job.sh);
  const auto call = [&](auto fn) { return fn(rows, job.region, filter, dst, job.dw, job.dh); };
  auto result = path == Path::Fast       ? call(fast_resize_rgba)
                : path == Path::Portable ? call(fast_resize_detail::fast_resize_portable)
                                         : call(fast_resize_rgba_reference);
  // EXPECT rather than ASSERT, because gtest's fatal macros return without a value and so cannot
  // stand in a function that returns one.
  EXPECT_TRUE(result.ok());
  return dst;
}

TEST(FastResize, MatchesTheScalarReferenceByteForByte) {
  uint32_t seed = 1;
  for (const Job& job : kJobs) {
    for (bool opaque : {false, true}) {
      const auto src = random_rgba(job.sw, job.sh, seed++, opaque);
      for (FastResizeFilter filter : kFilters) {
        SCOPED_TRACE(::testing::Message() << job.sw << "x" << job.sh << " -> " << job.dw << "x"
                                          << job.dh << " filter " << static_cast<int>(filter));
        const auto reference = run(Path::Reference, src, job, filter);
        EXPECT_EQ(run(Path::Fast, src, job, filter), reference);
        EXPECT_EQ(run(Path::Portable, src, job, filter), reference);
      }
    }
  }
}

TEST(FastResize, OpaqueStaysExactlyOpaque) {
  uint32_t seed = 100;
  for (const Job& job : kJobs) {
    const auto src = random_rgba(job.sw, job.sh, seed++, true);
    for (FastResizeFilter filter : kFilters) {
      const auto dst = run(Path::Fast, src, job, filter);
      for (size_t i = 3; i < dst.size(); i += 4) ASSERT_EQ(dst[i], 255) << i;
    }
  }
}

// Halving the first row gives 31 / 2 = 15.5 → 16, 300 / 2 = 150 and 255 / 2 = 127.5 → 128.
TEST(FastResize, BoxHalvingAveragesThroughPremultipliedAlpha) {
  // Two pixels into one: opaque colours average (rounding half up); a transparent
  // neighbour does not darken the colour.
  const std::vector<uint8_t> src = {10, 200, 0,  255, 21,  100, 255, 255,
                                    90, 60,  30, 255, 250, 250, 250, 0};
  // Eight bytes where a 1 × 1 result needs four: a larger buffer is accepted, and the checks read
  // just the first pixel.
  std::vector<uint8_t> dst(2 * 2 * 4 / 2);
  const RgbaRows rows = rgba_rows(src.data(), 2, 2);
  ASSERT_TRUE(fast_resize_rgba(rows, {0, 0, 2, 1}, FastResizeFilter::Box, dst, 1, 1).ok());
  EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + 4),
            (std::vector<uint8_t>{16, 150, 128, 255}));
  // The second row averages alpha 255 and 0 to 128. Red 90 premultiplied averages to 45, and 45 *
  // 255 / 128 rounds back to 90; the hidden 250 adds nothing.
  ASSERT_TRUE(fast_resize_rgba(rows, {0, 1, 2, 1}, FastResizeFilter::Box, dst, 1, 1).ok());
  EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + 4),
            (std::vector<uint8_t>{90, 60, 30, 128}));
}

// Weights rounded one by one need not add up to one, and a sum off by a unit could shift flat
// colours or opaque alpha.
TEST(FastResizeTaps, FixedWeightsSumToOneExactly) {
  for (FastResizeFilter filter : kFilters) {
    const Kernel kernel = fast_resize_kernel(filter);
    for (auto [in, start, length, out] :
         {std::tuple{100u, 0.0, 100.0, 33u}, std::tuple{7u, 0.0, 7.0, 50u},
          std::tuple{640u, 80.25, 479.5, 17u}, std::tuple{3u, 0.0, 3.0, 1u}}) {
      auto taps = fixed_taps({in, start, length, out, 0, out}, kernel);
      ASSERT_TRUE(taps.ok());
      for (uint32_t i = 0; i < out; ++i) {
        int32_t sum = 0;
        // Each output pixel owns `stride` slots in `weights`, of which the first `count[i]` are in
        // use.
        for (uint32_t k = 0; k < taps->count[i]; ++k) sum += taps->weights[i * taps->stride + k];
        ASSERT_EQ(sum, 1 << kFixedBits);
        // Keeps reads inside the source line.
        ASSERT_LE(taps->first[i] + taps->count[i], in);
      }
    }
  }
}

TEST(FastResize, AlphaArithmetic) {
  using fast_resize_detail::premultiply;
  using fast_resize_detail::unpremultiply;
  for (uint32_t a = 0; a < 256; ++a) {
    for (uint32_t c = 0; c < 256; ++c) {
      // The quotient is never exactly halfway, since 255 is odd, so the rounding direction for
      // ties does not matter.
      ASSERT_EQ(premultiply(c, a), std::lround(c * a / 255.0)) << c << " " << a;
    }
    if (a > 0) {
      ASSERT_EQ(unpremultiply(premultiply(255, a), a), 255);  // white stays white
    }
  }
  for (uint32_t a = 1; a < 256; ++a) {
    for (uint32_t c = 0; c < 256; ++c) {
      // Adding a / 2 rounds to nearest: c = 45, a = 128 gives (11475 + 64) / 128 = 90. The loop
      // starts at 1 because alpha 0 would divide by zero; that case is checked on its own below.
      ASSERT_EQ(unpremultiply(c, a), std::min<uint32_t>(255, (c * 255 + a / 2) / a));
    }
  }
  EXPECT_EQ(unpremultiply(200, 255), 200);
  EXPECT_EQ(unpremultiply(200, 100), 255);  // ringing past alpha is clamped
  EXPECT_EQ(unpremultiply(7, 0), 0);
}

TEST(FastResize, ArgumentErrorsCarryTheResamplerTexts) {
  const auto src = random_rgba(10, 10, 7, false);
  const RgbaRows rows = rgba_rows(src.data(), 10, 10);
  std::vector<uint8_t> dst(4 * 4 * 4);
  struct Case {
    SourceRegion region;
    size_t dst_size;
    const char* text;
  };
  // Each case breaks one rule, so its text is unambiguous: 63 bytes against the 64 that 4 × 4
  // needs, or 2 + 8.5 = 10.5 in a width of 10.
  const Case cases[] = {
      {{0, 0, 10, 10}, 63, "Size of buffer is smaller than required"},
      {{-1, 0, 5, 5},
       64,
       "Source cropping option is invalid: Position of the crop box is out of the image "
       "boundaries"},
      {{2, 0, 8.5, 5},
       64,
       "Source cropping option is invalid: Size of the crop box is out of the image boundaries"},
      {{0, 0, -1, 5},
       64,
       "Source cropping option is invalid: Width or height of the crop box is less than zero"},
  };
  for (const Case& c : cases) {
    auto result = fast_resize_rgba(rows, c.region, FastResizeFilter::Bilinear,
                                   std::span(dst).first(c.dst_size), 4, 4);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().status, Status::GenericFailure);
    EXPECT_EQ(result.error().reason, c.text);
  }
  // An empty destination needs nothing, whatever the rest says.
  EXPECT_TRUE(fast_resize_rgba(rows, {-5, 0, 1, 1}, FastResizeFilter::Box, {}, 0, 7).ok());
}

// 16-bit samples are divided by 257 and rounded: 128 / 257 is just under a half, 129 / 257 just
// over. Floats are scaled by 255 and clamped, with NaN going to 255 and not to 0.
TEST(Rgba8Reading, SixteenBitAndFloatRules) {
  EXPECT_EQ(sample_to_u8(uint16_t{0}), 0);
  EXPECT_EQ(sample_to_u8(uint16_t{128}), 0);
  EXPECT_EQ(sample_to_u8(uint16_t{129}), 1);
  EXPECT_EQ(sample_to_u8(uint16_t{65535}), 255);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::pair<float, int> floats[] = {{nan, 255}, {inf, 255},  {1.0f, 255},   {-inf, 0},
                                          {-0.5f, 0}, {0.5f, 128}, {0.998f, 254}, {0.0f, 0}};
  for (auto [s, expected] : floats) EXPECT_EQ(sample_to_u8(s), expected) << s;

  const uint16_t la16[] = {65535, 32768, 257, 0};
  uint8_t out[8];
  // Grey is repeated into three channels and alpha converted by the same rule: 32768 / 257 =
  // 127.502 → 128.
  read_rgba8_row<uint16_t, 2>(la16, 2, 0, 0, 2, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8),
            (std::vector<uint8_t>{255, 255, 255, 128, 1, 1, 1, 0}));
}

}  // namespace
}  // namespace imgbind::transformer
