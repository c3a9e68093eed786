/*
 * Checks the conversion between straight RGBA and the premultiplied ARGB words a canvas holds, in
 * both directions, and that a fill writes the same word to each pixel.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "transformer/svg/rgba_canvas.h"

namespace imgbind::transformer::svg {
namespace {

TEST(SvgCanvas, PremultipliesAndBack) {
  // 255 * 128 / 255 gives 0x80, and 128 * 128 / 255 = 64.25 gives 0x40.
  EXPECT_EQ(premultiplied_argb({255, 128, 0, 128}), 0x80804000u);
  EXPECT_EQ(premultiplied_argb({10, 20, 30, 255}), 0xFF0A141Eu);
  EXPECT_EQ(premultiplied_argb({255, 255, 255, 0}), 0u);

  // Words as the rasteriser leaves them; alpha 0 clears stray colour.
  const std::array<uint32_t, 4> words = {0x80804000u, 0xFF0A141Eu, 0x00112233u, 0x01010101u};
  std::array<uint8_t, 16> pixels;
  std::memcpy(pixels.data(), words.data(), pixels.size());
  // Converts in place: 64 * 255 / 128 = 127.5 rounds up to 128, and 1 at alpha 1 becomes 255.
  to_straight_rgba(pixels);
  const std::array<uint8_t, 16> expected = {255, 128, 0, 128, 10,  20,  30,  255,
                                            0,   0,   0, 0,   255, 255, 255, 1};
  EXPECT_EQ(pixels, expected);
}

TEST(SvgCanvas, FillsEveryPixel) {
  auto canvas = allocate_canvas({3, 2, 1});
  ASSERT_TRUE(canvas.ok());
  fill_canvas(canvas.value(), {0, 0, 255, 128});
  for (size_t i = 0; i < canvas->pixels.size(); i += 4) {
    uint32_t word;
    std::memcpy(&word, canvas->pixels.data() + i, 4);
    EXPECT_EQ(word, 0x80000080u);
  }
}

}  // namespace
}  // namespace imgbind::transformer::svg
