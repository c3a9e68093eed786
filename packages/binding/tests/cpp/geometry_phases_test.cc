/*
 * Runs the crop and resize phases on real pixels, together with the copy-on-write image they work
 * on. Each test borrows a source in a WorkingImage, applies a phase or a direct change, and
 * inspects the outcome through view(). Comparing the address of view() with the source shows
 * whether the borrowed image is still in place, which is required after a resize that changes
 * nothing and after one that fails.
 */
#include <gtest/gtest.h>

#include <optional>

#include "image_builders.h"
#include "resize_request.h"
#include "transformer/geometry/crop.h"
#include "transformer/geometry/resize_phase.h"
#include "transformer/image/working_image.h"

namespace imgbind::transformer {
namespace {

using imgbind::testing::make_image;
using imgbind::testing::resize_to;
using imgbind::testing::same_pixels;
using imgbind::testing::sample_at;

TEST(WorkingImage, CopiesTheBorrowedImageOnlyWhenChanged) {
  const DecodedImage cached = make_image(ColorType::L8, 3, 1, [](auto x, auto, auto) { return x; });
  WorkingImage work = WorkingImage::borrowing(cached);
  // Compares addresses, not pixels: the view must be the borrowed object itself until
  // mutable_image() is called, so this check has to come first.
  EXPECT_EQ(&work.view(), &cached);
  auto image = work.mutable_image();
  ASSERT_TRUE(image.ok());
  std::get<SampleVec<uint8_t>>((*image)->samples)[0] = 99;
  // The fill stores x in each sample, so the cached one must still read 0 while the view reads 99.
  EXPECT_EQ(sample_at(cached, 0, 0, 0), 0);
  EXPECT_EQ(sample_at(work.view(), 0, 0, 0), 99);
}

TEST(CropPhase, CopiesTheClampedRegion) {
  // Gives each sample its own number, so a slip by a row, column or channel shows: x * 2 + c is at
  // most 239, below the row step of 300. The largest value, 79 * 300 + 119 * 2 + 1 = 23939, fits
  // 16 bits.
  const auto value = [](uint32_t x, uint32_t y, unsigned c) { return y * 300 + x * 2 + c; };
  const DecodedImage image = make_image(ColorType::La16, 120, 80, value);
  struct Case {
    CropArgs box;
    uint32_t w, h;
  };
  // On 120 x 80 the first box keeps 120 - 50 = 70 columns and 80 - 50 = 30 rows. The second starts
  // past the right edge and becomes 0 x 10: that is a success, and the sample loops have nothing
  // to compare.
  for (const Case& c : {Case{{50, 50, 100, 100}, 70, 30}, Case{{200, 0, 10, 10}, 0, 10},
                        Case{{0, 0, 120, 80}, 120, 80}}) {
    WorkingImage work = WorkingImage::borrowing(image);
    ASSERT_TRUE(crop_phase(work, c.box).ok());
    const DecodedImage& out = work.view();
    ASSERT_EQ(out.layout, ColorType::La16);
    ASSERT_EQ(out.width, c.w);
    ASSERT_EQ(out.height, c.h);
    for (uint32_t y = 0; y < c.h; ++y) {
      for (uint32_t x = 0; x < c.w; ++x) {
        ASSERT_EQ(sample_at(out, x, y, 1), value(c.box.x + x, c.box.y + y, 1));
      }
    }
  }
}

TEST(ResizePhase, SizesFitsAndUntouchedInside) {
  const DecodedImage image = imgbind::testing::random_image(ColorType::Rgb8, 400, 300, 1);
  struct Case {
    ResizeRequest<ResizeFilterType> request;
    uint32_t w, h;
  };
  // Without a fit, the 200 x 200 result is cut from a 267 x 200 intermediate. Inside takes the
  // smaller ratio, 200 / 400, which gives 300 / 2 = 150 rows.
  const Case cases[] = {
      {resize_to<ResizeFilterType>(100, {}), 100, 75},
      {resize_to<ResizeFilterType>(200, 200), 200, 200},
      {resize_to<ResizeFilterType>(200, 200, ResizeFit::Inside), 200, 150},
      {resize_to<ResizeFilterType>(200, 200, ResizeFit::Fill), 200, 200},
  };
  for (const Case& c : cases) {
    WorkingImage work = WorkingImage::borrowing(image);
    ASSERT_TRUE(resize_phase(work, c.request).ok());
    EXPECT_EQ(work.view().layout, ColorType::Rgb8);
    EXPECT_EQ(work.view().width, c.w);
    EXPECT_EQ(work.view().height, c.h);
  }
  WorkingImage work = WorkingImage::borrowing(image);
  ASSERT_TRUE(resize_phase(work, resize_to<ResizeFilterType>(400, 300, ResizeFit::Inside)).ok());
  // The request equals the source size, so the phase has to succeed without replacing the borrowed
  // image by a copy.
  EXPECT_EQ(&work.view(), &image);
}

TEST(FastResizePhase, AlwaysGivesRgba8) {
  const DecodedImage image = imgbind::testing::random_image(ColorType::L16, 40, 30, 2);
  struct Case {
    ResizeRequest<FastResizeFilter> request;
    uint32_t w, h;
  };
  // Inside scales by 33 / 40 = 0.825, and 30 * 0.825 = 24.75 rounds to 25.
  const Case cases[] = {
      {resize_to<FastResizeFilter>(20, 20), 20, 20},
      {resize_to<FastResizeFilter>(33, 33, ResizeFit::Inside), 33, 25},
      {resize_to<FastResizeFilter>(0, {}), 0, 0},  // nothing to sample, no error
      {resize_to<FastResizeFilter>(5, 0), 5, 0},
  };
  for (const Case& c : cases) {
    WorkingImage work = WorkingImage::borrowing(image);
    ASSERT_TRUE(fast_resize_phase(work, c.request).ok());
    const DecodedImage& out = work.view();
    EXPECT_EQ(out.layout, ColorType::Rgba8);
    EXPECT_EQ(out.width, c.w);
    EXPECT_EQ(out.height, c.h);
    // Grey is replicated and a layout without alpha reads as opaque.
    for (uint32_t y = 0; y < out.height; ++y) {
      for (uint32_t x = 0; x < out.width; ++x) {
        ASSERT_EQ(sample_at(out, x, y, 0), sample_at(out, x, y, 1));
        ASSERT_EQ(sample_at(out, x, y, 0), sample_at(out, x, y, 2));
        ASSERT_EQ(sample_at(out, x, y, 3), 255);
      }
    }
  }
}

TEST(ResizePhases, CoverOfAThinImageStaysBounded) {
  // The covering intermediate would be 1000000 x 1000 pixels; only the cut is built.
  const DecodedImage image = imgbind::testing::random_image(ColorType::Rgba8, 1000, 1, 3);
  WorkingImage work = WorkingImage::borrowing(image);
  ASSERT_TRUE(resize_phase(work, resize_to<ResizeFilterType>(1000, 1000)).ok());
  // At 4 bytes a pixel the result takes 4,000,000 bytes, where the whole intermediate would take
  // 4,000,000,000.
  EXPECT_EQ(work.view().width, 1000u);
  EXPECT_EQ(work.view().height, 1000u);
}

TEST(ResizePhases, HostileSizesFailCleanly) {
  const DecodedImage image = imgbind::testing::random_image(ColorType::Rgb8, 4, 3, 4);
  const DecodedImage empty = make_image(ColorType::Rgb8, 0, 5, [](auto...) { return 0; });
  struct Case {
    const DecodedImage* image;
    bool fast;
    uint32_t w;
    std::optional<uint32_t> h;
    std::optional<ResizeFit> fit;
  };
  // The first case alone needs 100000 x 100000 x 3 = 30,000,000,000 bytes. With the empty source a
  // width of just 10 is enough, since its derived height makes 10 x 4294967295 pixels.
  const Case cases[] = {
      {&image, false, 100000, 100000, ResizeFit::Fill},
      {&image, false, 4294967295u, {}, std::nullopt},
      {&image, false, 1000, 4294967295u, std::nullopt},           // the cut is still too large
      {&image, true, 4294967295u, 4294967295u, ResizeFit::Fill},  // w x h x 4 wraps 64 bits
      {&image, true, 70000, 70000, ResizeFit::Inside},
      {&empty, true, 10, {}, std::nullopt},  // the height rule gives 4294967295
      {&empty, false, 10, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    WorkingImage work = WorkingImage::borrowing(*c.image);
    auto result = c.fast ? fast_resize_phase(work, resize_to<FastResizeFilter>(c.w, c.h, c.fit))
                         : resize_phase(work, resize_to<ResizeFilterType>(c.w, c.h, c.fit));
    ASSERT_FALSE(result.ok()) << c.w;
    EXPECT_EQ(result.error().status, Status::GenericFailure);
    EXPECT_TRUE(result.error().reason.starts_with("Memory limit exceeded for a "))
        << result.error().reason;
    // A phase that fails must not leave a half-made image behind: the view is still the borrowed
    // source.
    EXPECT_EQ(&work.view(), c.image);
  }
}

TEST(ResizePhases, EmptySourceGivesZeroFilledImage) {
  const DecodedImage empty = make_image(ColorType::Rgba16, 0, 5, [](auto...) { return 0; });
  WorkingImage work = WorkingImage::borrowing(empty);
  // Both sides have to be given here: with the height left out, a source of width 0 gets the
  // height 4294967295 and the phase fails on memory instead.
  ASSERT_TRUE(resize_phase(work, resize_to<ResizeFilterType>(3, 2, ResizeFit::Fill)).ok());
  const DecodedImage zeros = make_image(ColorType::Rgba16, 3, 2, [](auto...) { return 0; });
  EXPECT_TRUE(same_pixels(work.view(), zeros));

  WorkingImage fast = WorkingImage::borrowing(empty);
  ASSERT_TRUE(fast_resize_phase(fast, resize_to<FastResizeFilter>(3, 2)).ok());
  // Alpha is zero here too, unlike the opaque alpha that a grey source with pixels gets.
  EXPECT_TRUE(
      same_pixels(fast.view(), make_image(ColorType::Rgba8, 3, 2, [](auto...) { return 0; })));
}

}  // namespace
}  // namespace imgbind::transformer
