/*
 * Checks resample_image across filters, sample types and alpha layouts, then the fixed-point row
 * routines beneath it. The image tests build a source with make_image or random_image, resize it,
 * mostly through resample_whole, and read the result with sample_at. The routine tests feed random
 * rows to the fast forms and compare them with scalar reference forms. A last test checks that an
 * oversized tap table is refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "image_builders.h"
#include "transformer/geometry/crop.h"
#include "transformer/resample/resample.h"
#include "transformer/resample/resample_fixed.h"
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
// Covers 8-bit, 16-bit and float samples, with and without alpha, since the checks below differ
// between integer and float layouts.
constexpr ColorType kLayouts[] = {ColorType::L8,     ColorType::Rgb8,   ColorType::La16,
                                  ColorType::Rgba16, ColorType::Rgb32F, ColorType::Rgba32F};

// The fourth argument is the window of the output to produce; {0, 0, w, h} asks for all of it.
Result<DecodedImage> resample_whole(const DecodedImage& image, uint32_t w, uint32_t h,
                                    ResizeFilterType filter) {
  return resample_image(image, w, h, {0, 0, w, h}, filter);
}

// One-row L8 image through one filter; returns its samples.
std::vector<double> resample_row(std::vector<double> row, uint32_t w, ResizeFilterType filter) {
  const DecodedImage image = make_image(ColorType::L8, static_cast<uint32_t>(row.size()), 1,
                                        [&](uint32_t x, auto, auto) { return row[x]; });
  auto out = resample_whole(image, w, 1, filter);
  std::vector<double> got;
  // When the resize fails the loop never runs, so the caller sees an empty vector, which differs
  // from any expected row.
  for (uint32_t x = 0; out.ok() && x < w; ++x) got.push_back(sample_at(*out, x, 0, 0));
  return got;
}

// Holds for Gaussian too, which would blur even at scale 1, and for random pixels with alpha,
// whose hidden colours must survive. Neither filtering nor a premultiply round trip may touch the
// samples.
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
    // Integer layouts use 255 or 65535, where a weight sum slightly above one would pass the
    // range. Float layouts use 0.7.
    const double level = top == 1.0 ? 0.7 : top;  // the maximum shows a missing clamp
    // The level fills alpha as well, so in Rgba32F the colours are 0.7 under alpha 0.7 and have to
    // come back from premultiplied form unchanged.
    const DecodedImage image = make_image(layout, 7, 5, [&](auto...) { return level; });
    for (ResizeFilterType filter : kFilters) {
      // From 7 × 5 these sizes grow the width and shrink the height, do the reverse, and keep the
      // width while shrinking the height.
      for (auto [w, h] : {std::pair{13u, 3u}, std::pair{3u, 11u}, std::pair{7u, 2u}}) {
        auto out = resample_whole(image, w, h, filter);
        ASSERT_TRUE(out.ok());
        for (uint32_t y = 0; y < h; ++y) {
          for (uint32_t x = 0; x < w; ++x) {
            for (unsigned c = 0; c < channel_count(layout); ++c) {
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

// Outputs are sampled at pixel centres. In the triangle halving the first output is (0 + 70) * 3/7
// + 140 * 1/7 = 50, and the second mirrors it: (210 + 140) * 3/7 + 70 * 1/7 = 160.
TEST(Resample, KnownVectors) {
  using V = std::vector<double>;
  // Triangle halving: weights 3/7, 3/7, 1/7 (the kernel widened to two source pixels,
  // cut at the edge and normalised).
  EXPECT_EQ(resample_row({0, 70, 140, 210}, 2, ResizeFilterType::Triangle), (V{50, 160}));
  EXPECT_EQ(resample_row({0, 100}, 4, ResizeFilterType::Triangle), (V{0, 25, 75, 100}));
  // The inner values are 25.25 and 75.75, so this row tells rounding from truncation: 75.75 must
  // become 76.
  EXPECT_EQ(resample_row({0, 101}, 4, ResizeFilterType::Triangle), (V{0, 25, 76, 101}));
  // Nearest takes the pixel under the output's centre: 0.5 * 2 = 1.0 is index 1, and 1.5 * 2 = 3.0
  // is index 3, hence 20 and 40.
  EXPECT_EQ(resample_row({10, 20, 30, 40}, 2, ResizeFilterType::Nearest), (V{20, 40}));
  EXPECT_EQ(resample_row({10, 20}, 4, ResizeFilterType::Nearest), (V{10, 10, 20, 20}));
  // Centres fall at 0.83, 2.5 and 4.17, so indices 0, 2 and 4 are taken.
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
    // The unclamped float result serves as the model for the 8-bit one. A difference of one is
    // allowed, as the two may round differently on the way.
    const double expected = std::clamp(std::round(v * 255), 0.0, 255.0);
    EXPECT_NEAR(sample_at(*uo, x, 0, 0), expected, 1.0) << x;
  }
  // Without overshoot on both sides the clamp would go unexercised and the comparison above would
  // prove little.
  EXPECT_TRUE(below && above);
}

// Sampling positions must come from the full 13 × 10 output, not from the window's own size: the
// window's first column is column 3 of the whole.
TEST(Resample, WindowIsTheCutOfTheWholeResult) {
  const DecodedImage image = random_image(ColorType::Rgba16, 9, 7, 5);
  for (ResizeFilterType filter : kFilters) {
    auto whole = resample_whole(image, 13, 10, filter);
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
  // The source is one pixel wide, so each new column must repeat it, and any change between rows
  // would come from filtering the height.
  auto wide = resample_whole(column, 4, 3, ResizeFilterType::Gaussian);
  ASSERT_TRUE(wide.ok());
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(sample_at(*wide, x, y, 0), y * 50);
  }
}

// Left half opaque green, right half transparent red (grey 200 and white without colour
// channels): a filter that mixes straight colours turns the edge brown or dark.
DecodedImage green_beside_hidden_red(ColorType layout) {
  const double top = imgbind::testing::max_sample(layout);
  const unsigned channels = channel_count(layout);
  return make_image(layout, 64, 64, [&](uint32_t x, auto, unsigned c) {
    const bool opaque = x < 32;
    // The last channel is alpha, in two-channel and four-channel layouts alike.
    if (c == channels - 1) return opaque ? top : 0.0;
    if (channels == 2) return opaque ? 200.0 / 255 * top : top;
    const double green = c == 1 ? 200 : 0;
    const double red = c == 0 ? 255 : 0;
    // Values are written on the 0 to 255 scale and stretched to the layout's maximum: green 200
    // becomes 51400 in 16 bits and about 0.784 in float.
    return (opaque ? green : red) / 255 * top;
  });
}

TEST(Resample, TransparentColourDoesNotBleed) {
  constexpr ColorType kAlphaLayouts[] = {ColorType::La8, ColorType::Rgba8, ColorType::La16,
                                         ColorType::Rgba16, ColorType::Rgba32F};
  for (ColorType layout : kAlphaLayouts) {
    const DecodedImage image = green_beside_hidden_red(layout);
    // Storing the opaque colour in a 1 × 1 image of the same layout gives the expected value the
    // same rounding as the source samples.
    const DecodedImage opaque_only = make_image(
        layout, 1, 1, [&](uint32_t, uint32_t, unsigned c) { return sample_at(image, 0, 0, c); });
    const unsigned alpha = channel_count(layout) - 1;
    const double top = imgbind::testing::max_sample(layout);
    for (ResizeFilterType filter : kFilters) {
      // From 64 pixels, 24 shrinks and 150 enlarges.
      for (uint32_t size : {24u, 150u}) {
        SCOPED_TRACE(::testing::Message() << color_type_name(layout) << " filter "
                                          << static_cast<int>(filter) << " to " << size);
        auto out = resample_whole(image, size, size, filter);
        ASSERT_TRUE(out.ok());
        bool edge_seen = false;
        for (uint32_t x = 0; x < size; ++x) {
          const double a = sample_at(*out, x, size / 2, alpha);
          edge_seen |= a > 0 && a < top;
          // A pixel without positive alpha has no visible colour to compare. Wherever alpha is
          // positive, however faint, the colour must be the opaque half's; for integer layouts the
          // tolerance of zero means equality.
          if (!(a > 0)) continue;
          for (unsigned c = 0; c < alpha; ++c) {
            ASSERT_NEAR(sample_at(*out, x, size / 2, c), sample_at(opaque_only, 0, 0, c),
                        top == 1.0 ? 1e-5 : 0.0)
                << "x " << x << " alpha " << a;
          }
        }
        // Proves that partly transparent pixels were really met. Nearest is exempt, since it
        // copies alpha and never yields a value in between.
        EXPECT_TRUE(edge_seen || filter == ResizeFilterType::Nearest);
        if (filter == ResizeFilterType::Nearest) {
          // Nearest mixes nothing, so it copies pixels, hidden colour and all.
          for (unsigned c = 0; c <= alpha; ++c) {
            EXPECT_EQ(sample_at(*out, size - 1, 0, c), sample_at(image, 63, 0, c));
          }
        }
      }
    }
  }
  // The reported case: Lanczos3 to 24 × 24 gave 15/188/0/240 at the edge.
  auto out =
      resample_whole(green_beside_hidden_red(ColorType::Rgba8), 24, 24, ResizeFilterType::Lanczos3);
  ASSERT_TRUE(out.ok());
  std::vector<double> edge;
  // The edge at source column 32 falls at 32 * 24 / 64 = 12, so column 11 is the last one on the
  // green side. All rows are alike, so row 5 stands for any.
  for (unsigned c = 0; c < 4; ++c) edge.push_back(sample_at(*out, 11, 5, c));
  EXPECT_EQ(edge, (std::vector<double>{0, 200, 0, 240}));
}

// With alpha at its maximum everywhere, premultiplying must have no visible effect. Colours have
// to equal those of the layout without alpha exactly, floats included; just the float alpha itself
// gets a small tolerance.
TEST(Resample, OpaqueAlphaLayoutsMatchTheirLayoutsWithoutAlpha) {
  const std::pair<ColorType, ColorType> pairs[] = {{ColorType::La8, ColorType::L8},
                                                   {ColorType::Rgba8, ColorType::Rgb8},
                                                   {ColorType::La16, ColorType::L16},
                                                   {ColorType::Rgba16, ColorType::Rgb16},
                                                   {ColorType::Rgba32F, ColorType::Rgb32F}};
  for (auto [with_alpha, without] : pairs) {
    const DecodedImage colours = random_image(without, 41, 29, 3);
    const unsigned n = channel_count(without);
    const double top = imgbind::testing::max_sample(with_alpha);
    const DecodedImage opaque =
        make_image(with_alpha, 41, 29, [&](uint32_t x, uint32_t y, unsigned c) {
          // `n` is the number of colour channels and therefore also the index of alpha in the
          // layout that has it.
          return c < n ? sample_at(colours, x, y, c) : top;
        });
    for (ResizeFilterType filter : kFilters) {
      for (auto [w, h] : {std::pair{13u, 9u}, std::pair{100u, 70u}}) {
        auto a = resample_whole(opaque, w, h, filter);
        auto b = resample_whole(colours, w, h, filter);
        ASSERT_TRUE(a.ok() && b.ok());
        for (uint32_t y = 0; y < h; ++y) {
          for (uint32_t x = 0; x < w; ++x) {
            ASSERT_NEAR(sample_at(*a, x, y, n), top, top == 1.0 ? 1e-6 : 0.0);
            for (unsigned c = 0; c < n; ++c) {
              ASSERT_EQ(sample_at(*a, x, y, c), sample_at(*b, x, y, c))
                  << color_type_name(with_alpha) << " " << x << "," << y;
            }
          }
        }
      }
    }
  }
}

// Rows of random samples (favouring the ends of the range) summed with weights up to
// the largest the sums allow, of both signs, through every form.
template <class T>
void check_fixed_sums(int32_t largest, std::mt19937& rng) {
  for (uint32_t count : {1u, 2u, 3u, 7u, 16u, 33u}) {
    // Keeps count * top * largest below 2^31, so a 32-bit sum cannot overflow even if all terms
    // share a sign, and caps weights at the int16_t maximum. For bytes and 33 taps the bound is
    // 8421503 / 33 = 255197, so the cap of 32767 decides; larger samples with many taps meet the
    // sum bound instead.
    const int32_t top =
        static_cast<int32_t>(std::min<int64_t>(32767, ((int64_t{1} << 31) / largest - 1) / count));
    // Lengths at and just below 16 and 48 exercise both whole blocks and the leftover samples of a
    // loop that works in blocks.
    for (size_t span : {size_t{1}, size_t{15}, size_t{16}, size_t{47}, size_t{48}, size_t{300}}) {
      std::vector<std::vector<T>> rows(count, std::vector<T>(span));
      std::vector<const T*> pointers;
      for (auto& row : rows) {
        for (T& v : row) {
          const uint32_t pick = rng() % 4;
          // A quarter of the samples are the largest value, a quarter are zero and the rest spread
          // over the range, ends included.
          v = static_cast<T>(pick == 0 ? largest : (pick == 1 ? 0 : rng() % (largest + 1)));
        }
        pointers.push_back(row.data());
      }
      std::vector<int32_t> w(count);
      for (int32_t& x : w) {
        const uint32_t pick = rng() % 4;
        // A quarter of the weights are `top`, a quarter `-top`, and the rest run from about -top /
        // 4 to 3 * top / 4, so sums reach far in both directions.
        x = pick == 0 ? top : (pick == 1 ? -top : static_cast<int32_t>(rng() % top) - top / 4);
      }
      AxisTaps<int32_t> taps;
      taps.stride = count;
      taps.count.assign(1, count);
      taps.weights.assign(w.begin(), w.end());
      // Confirms that the made-up weights meet the limit for fixed-point sums before they are
      // used; with weights beyond it the comparison would mean nothing.
      ASSERT_TRUE(resample_detail::fixed_weights_fit(taps, largest));
      // The two tested buffers start at -1 and the expected one at 0, so samples left unwritten do
      // not match by accident.
      std::vector<float> expected(span), fast(span, -1), portable(span, -1);
      resample_detail::sum_rows_fixed_reference(pointers.data(), w.data(), count, span,
                                                expected.data());
      resample_detail::sum_rows_fixed(pointers.data(), w.data(), count, span, fast.data());
      resample_detail::sum_rows_fixed_portable(pointers.data(), w.data(), count, span,
                                               portable.data());
      SCOPED_TRACE(::testing::Message()
                   << sizeof(T) << "-byte samples, " << count << " taps, " << span << " samples");
      // Exact equality of floats is a fair demand here: the samples and weights are integers, and
      // integer sums do not depend on the order of adding.
      EXPECT_EQ(fast, expected);
      EXPECT_EQ(portable, expected);
    }
  }
}

TEST(ResampleFixed, VectorSumsMatchTheScalarReference) {
  std::mt19937 rng(5);
  check_fixed_sums<uint8_t>(255, rng);
  check_fixed_sums<int16_t>(resample_detail::kLargestPremultiplied, rng);
}

// C is the number of channels per pixel, alpha last. The pixel counts include 7 and 8 to test on
// both sides of a block of eight, and 29 to leave a remainder.
template <unsigned C>
void check_premultiply(std::mt19937& rng) {
  for (size_t pixels : {size_t{1}, size_t{7}, size_t{8}, size_t{29}, size_t{200}}) {
    std::vector<uint8_t> row(pixels * C);
    // At least a third of the bytes are 255, so full colour and full alpha meet often; these give
    // the largest products.
    for (uint8_t& b : row) b = static_cast<uint8_t>(rng() % 3 == 0 ? 255 : rng());
    std::vector<int16_t> expected(row.size()), fast(row.size(), -1);
    resample_detail::premultiply_row_reference<C>(row.data(), pixels, expected.data());
    resample_detail::premultiply_row<C>(row.data(), pixels, fast.data());
    EXPECT_EQ(fast, expected) << C << " channels, " << pixels << " pixels";
  }
}

TEST(ResampleFixed, PremultiplyingMatchesTheScalarReference) {
  std::mt19937 rng(8);
  check_premultiply<2>(rng);
  check_premultiply<4>(rng);
  // Colour at 16-bit precision (halved), alpha scaled to the same range.
  const uint8_t px[] = {255, 200, 1, 255, 7, 0, 255, 1};
  int16_t out[8];
  resample_detail::premultiply_row_reference<4>(px, 2, out);
  // Colour is c * a / 2 rounded half up: 255 * 255 / 2 = 32512.5 → 32513, and 7 * 1 / 2 = 3.5 → 4.
  // Alpha is a * 128, so 255 becomes 32640 and 1 becomes 128.
  EXPECT_EQ(std::vector<int16_t>(out, out + 8),
            (std::vector<int16_t>{32513, 25500, 128, 32640, 4, 0, 128, 128}));
}

TEST(ResampleFixed, EightBitResultsStayWithinOneOfFloatFiltering) {
  // The same picture as 8-bit and, exactly representable, as float: 8-bit resampling
  // uses fixed-point vertical weights (and 16-bit premultiplied values), the float
  // layouts float ones. Colours under faint alpha carry less precision, so they are
  // compared where the result is at least a quarter opaque.
  for (auto [layout, float_layout] : {std::pair{ColorType::Rgb8, ColorType::Rgb32F},
                                      std::pair{ColorType::Rgba8, ColorType::Rgba32F}}) {
    const DecodedImage u8 = random_image(layout, 97, 61, 9);
    const DecodedImage f = make_image(
        float_layout, 97, 61,
        [&](uint32_t x, uint32_t y, unsigned c) { return sample_at(u8, x, y, c) / 255.0; });
    const unsigned channels = channel_count(layout);
    for (ResizeFilterType filter : kFilters) {
      // The last size runs in several bands.
      for (auto [w, h] : {std::pair{31u, 17u}, std::pair{97u, 20u}, std::pair{300u, 250u}}) {
        auto a = resample_whole(u8, w, h, filter);
        auto b = resample_whole(f, w, h, filter);
        ASSERT_TRUE(a.ok() && b.ok());
        for (uint32_t y = 0; y < h; ++y) {
          for (uint32_t x = 0; x < w; ++x) {
            // 64 of 255 is about a quarter. Just the three colours are skipped for such pixels;
            // their alpha is still compared.
            const bool faint = channels == 4 && sample_at(*a, x, y, 3) < 64;
            for (unsigned c = 0; c < channels; ++c) {
              if (faint && c < 3) continue;
              // Float results may ring outside 0 to 1, so they are rounded and clamped as the
              // 8-bit path does before comparing.
              const double expected =
                  std::clamp(std::round(sample_at(*b, x, y, c) * 255), 0.0, 255.0);
              ASSERT_NEAR(sample_at(*a, x, y, c), expected, 1.0)
                  << color_type_name(layout) << " " << x << "," << y << "," << c;
            }
          }
        }
      }
    }
  }
}

// The kernel widens with the shrink factor, so this single output would need a weight for each of
// the four billion source pixels, many gigabytes in all. The refusal has to come from checking the
// size, not from a failed allocation.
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
