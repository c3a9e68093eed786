/*
 * Tests apply_pixel_operations, which runs the operations set in TransformArgs on one image in
 * place. The sequence is fixed by the function and not by the order in which the fields are
 * assigned. One group of tests picks pairs of operations whose order shows in the result; the rest
 * check that the image keeps its size, ends in the expected layout and is rejected when its buffer
 * does not fit its layout.
 */
#include <gtest/gtest.h>

#include "image_builders.h"
#include "transformer/ops/pixel_ops.h"

namespace imgbind::transformer {
namespace {

using testing::make_image;
using testing::samples_of;

TEST(PixelOperations, RunInTheFixedOrder) {
  // Grayscale before huerotate: the rotation sees L8 18 and computes
  // (m0·18 + m1·255) + m2·255 = 108.33 at 45°.
  TransformArgs grey_hue;
  // The fields are assigned in the reverse of the order in which they take effect, here and in the
  // two cases below.
  grey_hue.huerotate = 45;
  grey_hue.grayscale = true;
  auto image = make_image<uint8_t>(ColorType::Rgb8, 1, 1, {10, 20, 30});
  ASSERT_TRUE(apply_pixel_operations(grey_hue, image).ok());
  EXPECT_EQ(image.layout, ColorType::L8);
  EXPECT_EQ(samples_of<uint8_t>(image), (std::vector<uint8_t>{108}));

  // Invert before brighten: 100 → 155 → 165 (the other way round would give 145).
  TransformArgs invert_brighten;
  invert_brighten.brighten = 10;
  invert_brighten.invert = true;
  auto grey = make_image<uint8_t>(ColorType::L8, 1, 1, {100});
  ASSERT_TRUE(apply_pixel_operations(invert_brighten, grey).ok());
  EXPECT_EQ(samples_of<uint8_t>(grey), (std::vector<uint8_t>{165}));

  // Contrast before filter3x3: −100 flattens to 127 first, so the centre stays 127.
  TransformArgs contrast_filter;
  contrast_filter.filter3x3 = std::array<float, 9>{0, 0, 0, 0, 1, 0, 0, 0, 0};
  contrast_filter.adjust_contrast = -100.0f;
  // The zero border proves the order: filtering first would leave zeros there, and flattening
  // would then raise them to 127 as well.
  auto small = make_image<uint8_t>(ColorType::L8, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  ASSERT_TRUE(apply_pixel_operations(contrast_filter, small).ok());
  EXPECT_EQ(samples_of<uint8_t>(small), (std::vector<uint8_t>{0, 0, 0, 0, 127, 0, 0, 0, 0}));
}

TEST(PixelOperations, NothingSetLeavesTheImage) {
  auto image = make_image<uint16_t>(ColorType::Rgb16, 1, 1, {1, 2, 3});
  const DecodedImage before = image;
  ASSERT_TRUE(apply_pixel_operations(TransformArgs{}, image).ok());
  EXPECT_EQ(image.layout, before.layout);
  EXPECT_EQ(image.samples, before.samples);
}

// Sets eight operations at once, so that a single call passes through them in sequence. The tests
// using it look at success, layout and size, not at sample values.
TransformArgs every_operation() {
  TransformArgs args;
  args.grayscale = true;
  args.invert = true;
  args.adjust_contrast = 20.0f;
  args.blur = 1.5f;
  args.unsharpen = UnsharpenArgs{2.0f, 3};
  args.filter3x3 = std::array<float, 9>{1, 2, 1, 2, 4, 2, 1, 2, 1};
  args.brighten = 5;
  args.huerotate = 90;
  return args;
}

DecodedImage blank(ColorType layout, uint32_t w, uint32_t h) {
  // Widening before the multiplication keeps the sample count out of 32-bit arithmetic; a zero
  // side gives an empty buffer.
  const size_t n = size_t{w} * h * channel_count(layout);
  // The vector's element type has to match the layout's sample width, because a mismatch is
  // reported as an error. The default branch serves the float layouts.
  switch (bytes_per_sample(layout)) {
    case 1:
      return make_image<uint8_t>(layout, w, h, std::vector<uint8_t>(n, 9));
    case 2:
      return make_image<uint16_t>(layout, w, h, std::vector<uint16_t>(n, 9));
    default:
      return make_image<float>(layout, w, h, std::vector<float>(n, 0.5f));
  }
}

// Mirrors the layout change made by grayscale: integer colour layouts lose their colour channels
// but keep depth and alpha. Float and grey layouts fall through to the default and stay as they
// are.
ColorType grey_of(ColorType layout) {
  switch (layout) {
    case ColorType::Rgb8:
      return ColorType::L8;
    case ColorType::Rgba8:
      return ColorType::La8;
    case ColorType::Rgb16:
      return ColorType::L16;
    case ColorType::Rgba16:
      return ColorType::La16;
    default:
      return layout;
  }
}

TEST(PixelOperations, EveryLayoutAndDegenerateSizeKeepsItsShape) {
  // Most sizes are too small for a full 3 × 3 neighbourhood, and three have no pixels at all; 5 ×
  // 3 is the one with an interior.
  const std::pair<uint32_t, uint32_t> sizes[] = {{0, 0}, {0, 3}, {3, 0}, {1, 1},
                                                 {1, 4}, {4, 1}, {2, 2}, {5, 3}};
  const TransformArgs args = every_operation();
  // The loop relies on the layouts being numbered 0 to 9, so a layout added with a higher number
  // is not visited until the bound is raised.
  for (int l = 0; l <= 9; ++l) {
    const auto layout = static_cast<ColorType>(l);
    for (auto [w, h] : sizes) {
      DecodedImage image = blank(layout, w, h);
      ASSERT_TRUE(apply_pixel_operations(args, image).ok()) << l << " " << w << "x" << h;
      EXPECT_EQ(image.layout, grey_of(layout));
      EXPECT_EQ(image.width, w);
      EXPECT_EQ(image.height, h);
      // The size is computed from the layout after the call: a 5 × 3 Rgb8 image ends as L8 with 15
      // bytes instead of 45.
      EXPECT_EQ(image.byte_size(), size_t{w} * h * bytes_per_pixel(image.layout));
    }
  }
}

TEST(PixelOperations, BufferThatDoesNotMatchItsLayoutIsAnError) {
  // The first buffer is one sample short of 16. The second holds six bytes, exactly the size of
  // one Rgb16 pixel, but as 8-bit samples, so comparing byte counts alone would let it through.
  auto short_buffer = make_image<uint8_t>(ColorType::Rgba8, 2, 2, std::vector<uint8_t>(15));
  auto wrong_type = make_image<uint8_t>(ColorType::Rgb16, 1, 1, std::vector<uint8_t>(6));
  for (DecodedImage* image : {&short_buffer, &wrong_type}) {
    const auto result = apply_pixel_operations(every_operation(), *image);
    ASSERT_FALSE(result.ok());
  }
}

}  // namespace
}  // namespace imgbind::transformer
