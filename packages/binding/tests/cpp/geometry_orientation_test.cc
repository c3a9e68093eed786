/*
 * Checks how an orientation is chosen from explicit arguments and an EXIF value, where each of the
 * eight orientations puts every source pixel, and when the phase replaces a borrowed image.
 * Expected positions come from plain arithmetic in target_of, independent of the code under test.
 * The choice tests need no image; the others build one with make_image and read results back as
 * doubles.
 */
#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "image_builders.h"
#include "transformer/geometry/orientation.h"

namespace imgbind::transformer {
namespace {

using imgbind::testing::make_image;
using imgbind::testing::sample_at;

TEST(OrientationChoice, ExplicitThenExifWhenRotateRequested) {
  struct Case {
    uint16_t explicit_value;
    bool rotate;
    std::optional<uint16_t> exif;
    std::optional<Orientation> expected;
  };
  const Case cases[] = {
      {3, true, 6, Orientation::Rotate180},  // explicit wins over EXIF
      {0, true, 6, Orientation::Rotate90Cw},
      {0, false, 6, std::nullopt},  // EXIF only when rotate was requested
      {0, true, std::nullopt, std::nullopt},
      {0, false, 9, std::nullopt},  // an invalid value is not looked at
      {0, false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    TransformArgs args;
    args.orientation = c.explicit_value;
    args.rotate_requested = c.rotate;
    auto got = orientation_to_apply(args, c.exif);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(*got, c.expected);
  }
  // With no explicit value set and rotation requested, the EXIF value is looked at and must be 1
  // to 8. A 0 from EXIF is an error, while an explicit 0 in the table above just means that no
  // choice was made.
  for (uint16_t bad : {uint16_t{9}, uint16_t{0}, uint16_t{65535}}) {
    TransformArgs args;
    args.rotate_requested = true;
    auto got = orientation_to_apply(args, bad);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().status, Status::InvalidArg);
    EXPECT_EQ(got.error().reason, "Invalid orientation " + std::to_string(bad));
  }
}

// Where source pixel (x, y) of a w × h image must land, as the EXIF tag defines it.
std::pair<uint32_t, uint32_t> target_of(int orientation, uint32_t x, uint32_t y, uint32_t w,
                                        uint32_t h) {
  // Orientations 5 to 8 swap the axes, so x of the result comes from y. For a 3 x 2 image,
  // orientation 6 sends (0, 0) to (1, 0) in a 2 x 3 result. Callers pass 1 to 8, so the default
  // branch is 8, and x < w and y < h keep the subtractions from wrapping.
  switch (orientation) {
    case 1:
      return {x, y};
    case 2:
      return {w - 1 - x, y};
    case 3:
      return {w - 1 - x, h - 1 - y};
    case 4:
      return {x, h - 1 - y};
    case 5:
      return {y, x};
    case 6:
      return {h - 1 - y, x};
    case 7:
      return {h - 1 - y, w - 1 - x};
    default:
      return {y, w - 1 - x};
  }
}

TEST(OrientImage, AllEightMapPixelsOnEveryKindOfLayout) {
  struct Case {
    ColorType layout;
    uint32_t w, h;
  };
  // 70 x 67 crosses the tile edges of the quarter turns.
  const Case cases[] = {{ColorType::L8, 3, 2},     {ColorType::La16, 5, 3},
                        {ColorType::Rgb32F, 2, 4}, {ColorType::Rgba8, 70, 67},
                        {ColorType::Rgb16, 1, 5},  {ColorType::Rgba32F, 4, 1}};
  for (const Case& c : cases) {
    // Every sample distinct, so a misplaced pixel or channel shows.
    const double scale = imgbind::testing::max_sample(c.layout) == 1.0 ? 1e-5 : 1.0;
    // The remainder is at most 250 and the channel adds at most 3, so 253 still fits an 8-bit
    // sample. Pixel (1, 0), channel 2 of an Rgba8 image gets 6 + 2 = 8.
    const auto value = [&](uint32_t x, uint32_t y, unsigned ch) {
      return ((y * c.w + x) * 4 + ch) % 251 * scale + (c.layout == ColorType::L8 ? 0 : ch);
    };
    const DecodedImage image = make_image(c.layout, c.w, c.h, value);
    for (int o = 1; o <= 8; ++o) {
      SCOPED_TRACE(::testing::Message() << color_type_name(c.layout) << " " << c.w << "x" << c.h
                                        << " orientation " << o);
      auto out = orient_image(image, static_cast<Orientation>(o));
      ASSERT_TRUE(out.ok());
      ASSERT_EQ(out->layout, c.layout);
      ASSERT_EQ(out->width, o >= 5 ? c.h : c.w);
      ASSERT_EQ(out->height, o >= 5 ? c.w : c.h);
      for (uint32_t y = 0; y < c.h; ++y) {
        for (uint32_t x = 0; x < c.w; ++x) {
          // The mapping is one to one and the sizes were checked first, so walking the source also
          // covers every output pixel.
          const auto [tx, ty] = target_of(o, x, y, c.w, c.h);
          for (unsigned ch = 0; ch < channel_count(c.layout); ++ch) {
            ASSERT_EQ(sample_at(*out, tx, ty, ch), sample_at(image, x, y, ch))
                << "source " << x << "," << y;
          }
        }
      }
    }
  }
}

TEST(OrientationPhase, HorizontalAndNothingLeaveTheImageBorrowed) {
  const DecodedImage image =
      make_image(ColorType::Rgb8, 4, 2, [](auto x, auto, auto) { return x; });
  TransformArgs args;
  args.rotate_requested = true;
  for (std::optional<uint16_t> exif : {std::optional<uint16_t>{1}, std::optional<uint16_t>{}}) {
    WorkingImage work = WorkingImage::borrowing(image);
    ASSERT_TRUE(orientation_phase(work, args, exif).ok());
    // Comparing addresses, not pixels, proves that no copy was made.
    EXPECT_EQ(&work.view(), &image);
  }
  WorkingImage work = WorkingImage::borrowing(image);
  ASSERT_TRUE(orientation_phase(work, args, 8).ok());
  EXPECT_EQ(work.view().width, 2u);
  EXPECT_EQ(work.view().height, 4u);
  EXPECT_EQ(image.width, 4u);  // the borrowed image is never written
}

}  // namespace
}  // namespace imgbind::transformer
