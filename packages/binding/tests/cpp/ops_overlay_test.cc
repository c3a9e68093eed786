/*
 * Tests overlay drawing from the pixel up: blend_over mixes two 8-bit RGBA pixels, find_overlap
 * clips the overlay rectangle to the base, and draw_overlay applies both to whole images. Covered
 * base pixels are read as 8-bit RGBA, blended and written back in the base's own layout, even
 * where the overlay is transparent. A 16-bit or float base therefore loses precision under the
 * overlay, while pixels outside the clipped region keep their samples. A position without overlap
 * counts as success and changes nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "image_builders.h"
#include "transformer/ops/overlay_blend.h"

namespace imgbind::transformer {
namespace {

using testing::append;
using testing::make_image;
using testing::samples_of;

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Colour is weighted by alpha and divided by the resulting alpha, then truncated. Red over blue,
// both at alpha 128: the result alpha is 0.502 + 0.502 · 0.498 = 0.752, stored as 191, and red is
// 0.502 / 0.752 · 255 = 170.2, stored as 170. A transparent side leaves the other pixel exact.
TEST(BlendOver, SinglePrecisionAndTruncation) {
  struct Case {
    Rgba8 top, base, expected;
  };
  const Case cases[] = {
      // ao = 0.99999994 in f32, so the alpha truncates to 254.
      {{255, 255, 255, 128}, {0, 0, 0, 255}, {128, 128, 128, 254}},
      {{255, 0, 0, 128}, {0, 0, 255, 128}, {170, 0, 84, 191}},
      {{10, 200, 30, 64}, {200, 100, 50, 255}, {152, 125, 44, 255}},
      {{10, 200, 30, 64}, {200, 100, 50, 0}, {10, 200, 30, 64}},
      {{100, 150, 200, 0}, {50, 60, 70, 200}, {50, 60, 70, 200}},
      {{100, 150, 200, 255}, {50, 60, 70, 200}, {100, 150, 200, 255}},
  };
  for (const Case& c : cases) {
    const Rgba8 out = blend_over(c.top, c.base);
    EXPECT_EQ(out, c.expected) << int(out.r) << " " << int(out.g) << " " << int(out.b) << " "
                               << int(out.a);
  }
}

TEST(FindOverlap, ClipsAndSkips) {
  struct Case {
    uint32_t w, h;
    int64_t x, y;
    std::optional<Overlap> expected;
  };
  // An expected Overlap lists the base column and row, the width and height of the shared area,
  // and the overlay column and row where reading starts. At x = −19, y = 5 a 20 × 20 overlay shows
  // one column: base column 0 is fed from overlay column 19. The rows near the int64 limits would
  // overflow if x + w or −x were computed unchecked.
  const Case cases[] = {
      {20, 20, -10, -10, Overlap{0, 0, 10, 10, 10, 10}},
      {20, 20, 100, 0, std::nullopt},  // at x = W: no columns
      {20, 20, 101, 0, std::nullopt},  // beyond: skipped
      {20, 20, -20, 0, std::nullopt},  // x + w = 0
      {20, 20, -19, 5, Overlap{0, 5, 1, 20, 19, 0}},
      {20, 20, 90, 95, Overlap{90, 95, 10, 5, 0, 0}},
      {300, 200, 0, 0, Overlap{0, 0, 100, 100, 0, 0}},
      {20, 20, kMax, 0, std::nullopt},
      {20, 20, 0, kMax, std::nullopt},
      {20, 20, kMin, 0, std::nullopt},
      {20, 20, 0, kMin, std::nullopt},
      {20, 20, kMin + 1, kMax - 1, std::nullopt},
      {UINT32_MAX, UINT32_MAX, kMin, kMin, std::nullopt},
      {UINT32_MAX, 1, -int64_t{UINT32_MAX}, 0, std::nullopt},
      {UINT32_MAX, 1, 1 - int64_t{UINT32_MAX}, 0, Overlap{0, 0, 1, 1, UINT32_MAX - 1, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_overlap(100, 100, c.w, c.h, c.x, c.y), c.expected) << c.x << "," << c.y;
  }
  // Near the 32-bit limit the right edge of the overlay lies beyond UINT32_MAX, so the sums need
  // 64 bits. Two columns and one row remain inside the base.
  EXPECT_EQ(find_overlap(UINT32_MAX, UINT32_MAX, 5, 5, UINT32_MAX - 2, int64_t{UINT32_MAX} - 1),
            (Overlap{UINT32_MAX - 2, UINT32_MAX - 1, 2, 1, 0, 0}));
}

// A 4 × 4 Rgba8 base, pixel i = (i, 0, 0, 255), and a 2 × 2 opaque overlay whose pixel j
// is (100 + j, 50, 50, 255).
DecodedImage numbered_base() {
  std::vector<uint8_t> px;
  for (int i = 0; i < 16; ++i) append<uint8_t>(px, {uint8_t(i), 0, 0, 255});
  return make_image<uint8_t>(ColorType::Rgba8, 4, 4, px);
}

DecodedImage numbered_overlay() {
  std::vector<uint8_t> px;
  for (int j = 0; j < 4; ++j) append<uint8_t>(px, {uint8_t(100 + j), 50, 50, 255});
  return make_image<uint8_t>(ColorType::Rgba8, 2, 2, px);
}

TEST(DrawOverlay, LandsOnTheClippedRegion) {
  struct Case {
    int64_t x, y;
    std::vector<std::pair<int, int>> landed;  // (base pixel, overlay pixel)
  };
  // Base pixels are numbered y · 4 + x and overlay pixels y · 2 + x. At (−1, −1) only overlay
  // pixel 3 reaches the base, on pixel 0; at (3, 2) the left overlay column lands on pixels 11 and
  // 15 and the right one is cut off.
  const Case cases[] = {
      {1, 1, {{5, 0}, {6, 1}, {9, 2}, {10, 3}}},
      {-1, -1, {{0, 3}}},
      {3, 2, {{11, 0}, {15, 2}}},
      {-1, 3, {{12, 1}}},
      {4, 0, {}},
      {-2, 0, {}},
      {kMin, kMin, {}},
      {kMax, kMax, {}},
      {kMin, 0, {}},
      {0, kMax, {}},
  };
  for (const Case& c : cases) {
    DecodedImage base = numbered_base();
    ASSERT_TRUE(draw_overlay(base, numbered_overlay(), c.x, c.y).ok());
    std::vector<uint8_t> want = samples_of<uint8_t>(numbered_base());
    // The overlay is opaque, so blending amounts to replacement and alpha stays 255. Pixels that
    // are not listed must equal the untouched base.
    for (auto [b, o] : c.landed) {
      want[b * 4] = uint8_t(100 + o);
      want[b * 4 + 1] = want[b * 4 + 2] = 50;
    }
    EXPECT_EQ(samples_of<uint8_t>(base), want) << c.x << "," << c.y;
  }
}

TEST(DrawOverlay, WritesBackInTheBaseLayout) {
  // The second pixel is fully transparent, so each base below shows both a replaced pixel and one
  // that only makes the round trip through 8 bits.
  const auto top = make_image<uint8_t>(ColorType::Rgba8, 2, 1, {10, 200, 30, 255, 0, 0, 0, 0});

  auto l8 = make_image<uint8_t>(ColorType::L8, 2, 1, {7, 9});
  ASSERT_TRUE(draw_overlay(l8, top, 0, 0).ok());
  // (2126·10 + 7152·200 + 722·30) / 10000 = 147; the transparent pixel keeps its value.
  EXPECT_EQ(samples_of<uint8_t>(l8), (std::vector<uint8_t>{147, 9}));

  // An 8-bit base loses nothing in that round trip, hence 4, 5, 6 return unchanged.
  auto rgb8 = make_image<uint8_t>(ColorType::Rgb8, 2, 1, {1, 2, 3, 4, 5, 6});
  ASSERT_TRUE(draw_overlay(rgb8, top, 0, 0).ok());
  EXPECT_EQ(samples_of<uint8_t>(rgb8), (std::vector<uint8_t>{10, 200, 30, 4, 5, 6}));

  // Going back to 16 bits multiplies by 257, so 255 returns to exactly 65535.
  auto la16 = make_image<uint16_t>(ColorType::La16, 2, 1, {1000, 65535, 1000, 300});
  ASSERT_TRUE(draw_overlay(la16, top, 0, 0).ok());
  // Under the transparent pixel: (1000 + 128) / 257 = 4 and (300 + 128) / 257 = 1.
  EXPECT_EQ(samples_of<uint16_t>(la16), (std::vector<uint16_t>{147 * 257, 65535, 4 * 257, 257}));

  // Writing back divides by 255, which also brings out-of-range and NaN samples into 0 to 1.
  auto rgba32 = make_image<float>(ColorType::Rgba32F, 2, 1, {0, 0, 0, 0, 0.3f, 2.0f, -1, NAN});
  ASSERT_TRUE(draw_overlay(rgba32, top, 0, 0).ok());
  // 0.3 reads as round(76.5) = 77, 2 and NaN as 255, −1 as 0.
  EXPECT_EQ(samples_of<float>(rgba32), (std::vector<float>{10 / 255.0f, 200 / 255.0f, 30 / 255.0f,
                                                           1.0f, 77 / 255.0f, 1.0f, 0.0f, 1.0f}));
}

TEST(DrawOverlay, SixteenBitBaseUnderTransparencyRoundsToEightBits) {
  // Drawing at x = 1 leaves pixel 0 uncovered, so equal input values of 1000 end up as 1000
  // outside and 1028 under the overlay.
  auto base = make_image<uint16_t>(ColorType::L16, 3, 1, {1000, 1000, 40000});
  const auto clear = make_image<uint8_t>(ColorType::La8, 2, 1, {255, 0, 255, 0});
  ASSERT_TRUE(draw_overlay(base, clear, 1, 0).ok());
  // (1000 + 128) / 257 = 4 and (40000 + 128) / 257 = 156; the first pixel is outside.
  EXPECT_EQ(samples_of<uint16_t>(base), (std::vector<uint16_t>{1000, 4 * 257, 156 * 257}));
}

TEST(DrawOverlay, ReadsEveryOverlayLayoutAsEightBits) {
  struct Case {
    DecodedImage top;
    Rgba8 expected;
  };
  // Each overlay is opaque, with a missing alpha read as 255, so the result is simply the overlay
  // pixel converted to 8 bits. For 16-bit samples (v + 128) / 257 switches from 0 to 1 between 128
  // and 129.
  Case cases[] = {
      {make_image<uint8_t>(ColorType::L8, 1, 1, {77}), {77, 77, 77, 255}},
      {make_image<uint16_t>(ColorType::L16, 1, 1, {32896}), {128, 128, 128, 255}},
      {make_image<uint16_t>(ColorType::Rgb16, 1, 1, {128, 129, 65535}), {0, 1, 255, 255}},
      {make_image<uint16_t>(ColorType::La16, 1, 1, {65535, 65535}), {255, 255, 255, 255}},
      // 0.5 · 255 = 127.5 rounds away from zero.
      {make_image<float>(ColorType::Rgb32F, 1, 1, {0.5f, NAN, -0.2f}), {128, 255, 0, 255}},
      {make_image<float>(ColorType::Rgba32F, 1, 1, {1.5f, 0.1f, 0.0f, 1.0f}), {255, 26, 0, 255}},
  };
  for (Case& c : cases) {
    auto base = make_image<uint8_t>(ColorType::Rgba8, 1, 1, {1, 2, 3, 4});
    ASSERT_TRUE(draw_overlay(base, c.top, 0, 0).ok());
    const auto out = samples_of<uint8_t>(base);
    EXPECT_EQ((Rgba8{out[0], out[1], out[2], out[3]}), c.expected) << color_type_name(c.top.layout);
  }
}

TEST(DrawOverlay, LaterItemsBlendOverEarlierOnes) {
  auto base = make_image<uint8_t>(ColorType::Rgba8, 1, 1, {0, 0, 0, 255});
  const auto half = make_image<uint8_t>(ColorType::Rgba8, 1, 1, {255, 255, 255, 128});
  ASSERT_TRUE(draw_overlay(base, half, 0, 0).ok());
  // The second call reads what the first one stored, including its truncated alpha of 254, so the
  // two steps cannot be merged into one blend without changing the result.
  ASSERT_TRUE(draw_overlay(base, half, 0, 0).ok());
  // First (128, 128, 128, 254), then over that.
  const Rgba8 second = blend_over({255, 255, 255, 128}, {128, 128, 128, 254});
  EXPECT_EQ(samples_of<uint8_t>(base),
            (std::vector<uint8_t>{second.r, second.g, second.b, second.a}));
}

TEST(DrawOverlay, MismatchedBufferIsAnError) {
  // Four Rgba8 pixels need 16 samples and the buffer has 3. The overlay does overlap the base
  // here, so an early return for an empty region cannot hide the mismatch.
  auto base = make_image<uint8_t>(ColorType::Rgba8, 2, 2, std::vector<uint8_t>(3));
  EXPECT_FALSE(draw_overlay(base, numbered_overlay(), 0, 0).ok());
}

}  // namespace
}  // namespace imgbind::transformer
