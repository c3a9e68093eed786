/*
 * Checks the two steps that turn SVG root attributes into a pixel canvas. document_size reads
 * optional width, height and viewBox strings into a float size and a view box, and canvas_size
 * turns a float size into whole pixel sides and the scale between them. The tests are tables of
 * inputs with expected numbers, plus cases at the edges where each step must refuse.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "transformer/svg/canvas_size.h"
#include "transformer/svg/document_size.h"

namespace imgbind::transformer::svg {
namespace {

// A null pointer stands for a missing attribute. The view refers to the caller's characters, here
// string literals, so nothing dangles.
std::optional<std::string_view> attr(const char* s) {
  return s ? std::optional<std::string_view>(s) : std::nullopt;
}

TEST(SvgDocumentSize, ReadsTheRootAttributes) {
  struct Case {
    const char* width;
    const char* height;
    const char* view_box;
    float w, h;
  };
  // A missing side comes from the viewBox, and percentages are taken of it: 50% of 200 and 25% of
  // 400 both give 100. Without one, the base is 100. An em counts as 12 pixels and an ex as 6, so
  // 2em is 24 and 3ex is 18. In 1e2px the e is an exponent.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, 100, 100},  // the default size
      {nullptr, nullptr, "0 0 200 50", 200, 50}, {"300", nullptr, "10,10,200,50", 300, 50},
      {"50%", "25%", "0 0 200 400", 100, 100},   {"50%", nullptr, nullptr, 50, 100},
      {" 1in ", "72pt", nullptr, 96, 96},        {"2.54cm", "25.4mm", nullptr, 96, 96},
      {"1pc", "2em", nullptr, 16, 24},           {"1e2px", "3ex", nullptr, 100, 18},
      {"auto", "10 px", "0 0 -5 5", 100, 100},  // malformed values count as missing
      {"0.4", "0.4", nullptr, 0.4f, 0.4f},
  };
  for (const auto& c : cases) {
    // Nulls are replaced by a dash because a std::string must not be built from a null pointer.
    SCOPED_TRACE(std::string(c.width ? c.width : "-") + " " + (c.height ? c.height : "-"));
    auto size = document_size({attr(c.width), attr(c.height), attr(c.view_box)}, {});
    ASSERT_TRUE(size.ok());
    EXPECT_FLOAT_EQ(size->width, c.w);
    EXPECT_FLOAT_EQ(size->height, c.h);
  }
}

TEST(SvgDocumentSize, MapsTheViewBoxOrSynthesisesOne) {
  auto own = document_size({attr("10"), attr("10"), attr("1 2 3 4")}, {});
  ASSERT_TRUE(own.ok());
  EXPECT_EQ(own->view_box.x, 1);
  EXPECT_EQ(own->view_box.height, 4);
  // Without a viewBox, one is made from the size itself.
  auto made = document_size({attr("7"), attr("9"), std::nullopt}, {});
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(made->view_box.width, 7);
  EXPECT_EQ(made->view_box.height, 9);
}

TEST(SvgDocumentSize, RejectsSizesThatAreNotPositiveAndFinite) {
  // Unlike malformed text, these parse as numbers and so do not fall back to a default. 1e39 is
  // beyond the range of a float.
  for (const char* width : {"0", "-50", "1e39", "-0.0001mm"}) {
    auto size = document_size({attr(width), attr("10"), std::nullopt}, {});
    ASSERT_FALSE(size.ok()) << width;
    EXPECT_EQ(svg_error_text(size.error()), "SVG has an invalid size");
  }
}

TEST(SvgCanvasSize, RoundsRaisesAndDoubles) {
  struct Case {
    float w, h;
    uint32_t cw, ch;
    double scale;
  };
  // Sides are rounded, raised to at least 1, then doubled together until the shorter reaches 1000.
  // For 99.5 x 2.49 that is 100 x 2, and nine doublings give 51200 x 1024 at scale 512. A side of
  // exactly 1000 is not doubled.
  const Case cases[] = {
      {100, 100, 1600, 1600, 16},          {1000, 999, 2000, 1998, 2},
      {0.4f, 0.4f, 1024, 1024, 1024},      {300, 2000, 1200, 8000, 4},
      {1000, 1000, 1000, 1000, 1},         {99.5f, 2.49f, 51200, 1024, 512},
      {1e-30f, 5000, 1024, 5120000, 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    // The largest possible budget keeps the memory limit out of this table; the 1024 x 5120000
    // case needs that.
    auto size = canvas_size(c.w, c.h, UINT64_MAX);
    ASSERT_TRUE(size.ok());
    EXPECT_EQ(size->width, c.cw);
    EXPECT_EQ(size->height, c.ch);
    EXPECT_EQ(size->scale, c.scale);
  }
}

TEST(SvgCanvasSize, RefusesCanvasesBeyondTheLimits) {
  // A 1 x 4000 document asks for 1024 x 4096000 pixels: 16 GB.
  auto tall = canvas_size(1, 4000);
  ASSERT_FALSE(tall.ok());
  EXPECT_EQ(tall.error().status, Status::GenericFailure);
  EXPECT_EQ(tall.error().reason, "SVG canvas of 1024 x 4096000 pixels exceeds the memory limit");
  // Limits that hold whatever the memory budget.
  EXPECT_FALSE(canvas_size(1, 4e9f, UINT64_MAX).ok());          // doubling passes 32 bits
  EXPECT_FALSE(canvas_size(536870912, 1000, UINT64_MAX).ok());  // width × 4 passes 2^31
  // (sizes are 32-bit floats: these two are neighbours)
  EXPECT_FALSE(canvas_size(1000, 429496736, UINT64_MAX).ok());  // 5 × side passes 2^31
  // 5 * 429496704 is 2147483520, 128 below 2^31, while the next float up lands 32 above it.
  EXPECT_TRUE(canvas_size(1000, 429496704, UINT64_MAX).ok());
  // The budget itself: 512 MiB is 16384 x 8192 pixels, one more row is too many.
  EXPECT_TRUE(canvas_size(16384, 8192).ok());
  EXPECT_FALSE(canvas_size(16384, 8193).ok());
}

}  // namespace
}  // namespace imgbind::transformer::svg
