/*
 * Feeds the PNG optimiser small drawn images and checks that the output keeps the pixels while
 * reaching an expected colour type and depth. A pixel function gives 16-bit RGBA for a coordinate;
 * the builders pack it into raw rows and have libpng encode them. The table pairs such inputs with
 * the expected header, an optional change of options and whether a tRNS chunk must appear, and one
 * loop runs them all with force set. Noise depends on the coordinates alone, so a run always
 * builds the same images. A second test looks inside PLTE and tRNS.
 */
#include <array>
#include <functional>
#include <random>

#include "png_opt_test_support.h"

namespace imgbind::png::optimise::testing {
namespace {

using imgbind::testing::ImageToWrite;
using imgbind::testing::libpng_encode;
using Rgba16 = std::array<uint16_t, 4>;
using PixelFn = std::function<Rgba16(uint32_t x, uint32_t y)>;

constexpr uint32_t kWidth = 32, kHeight = 16;  // 512 pixels: room for more than 256 colours

// Samples per pixel for the four layouts that truecolour_png builds. The default stands for RGBA,
// so a palette type must not be passed: it would count as four samples instead of one. palette_png
// sizes its rows itself.
int channels_of(int color_type) {
  switch (color_type) {
    case PNG_COLOR_TYPE_GRAY:
      return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    default:
      return 4;
  }
}

// Packs samples for a gray or truecolour file: gray takes R, 8-bit takes the high byte,
// sub-byte depths the top bits.
Bytes truecolour_png(int color_type, int depth, const PixelFn& pixel, bool interlaced = false,
                     std::optional<png_color_16> key = std::nullopt) {
  ImageToWrite w;
  w.width = kWidth;
  w.height = kHeight;
  w.bit_depth = depth;
  w.color_type = color_type;
  w.interlaced = interlaced;
  w.key = key;
  const int channels = channels_of(color_type);
  // Bytes per row, rounded up to a whole byte: 32 RGB pixels at 16 bits take 192 bytes, 32 gray
  // pixels at 1 bit take 4.
  const uint64_t row = (uint64_t(kWidth) * channels * depth + 7) / 8;
  // The zero fill matters for depths below 8, whose samples are ORed into shared bytes.
  w.rows.assign(row * kHeight, 0);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const Rgba16 p = pixel(x, y);
      // Puts the wanted samples first; the places left over are zero and are not read, since the
      // loop below stops at channels. Gray with alpha takes R and A, so a drawing function has to
      // set R to the gray level.
      const std::array<uint16_t, 4> picked = channels == 1   ? Rgba16{p[0]}
                                             : channels == 2 ? Rgba16{p[0], p[3]}
                                             : channels == 3 ? Rgba16{p[0], p[1], p[2]}
                                                             : p;
      for (int c = 0; c < channels; ++c) {
        uint8_t* r = w.rows.data() + y * row;
        // Counts samples within the row, not bytes; each branch below turns it into a byte or bit
        // position.
        const uint64_t i = uint64_t(x) * channels + c;
        if (depth == 16) {
          // PNG stores 16-bit samples high byte first.
          r[2 * i] = uint8_t(picked[c] >> 8);
          r[2 * i + 1] = uint8_t(picked[c]);
        } else if (depth == 8) {
          r[i] = uint8_t(picked[c] >> 8);
        } else {
          // The first sample in a byte takes its highest bits. At depth 2, sample 5 starts at bit
          // 10, so it lands in byte 1 shifted left by 8 - 2 - 2 = 4.
          const unsigned v = picked[c] >> (16 - depth);
          const uint64_t bit = i * depth;
          r[bit >> 3] |= uint8_t(v << (8 - depth - (bit & 7)));
        }
      }
    }
  }
  return libpng_encode(w).value();
}

// Writes one index byte per pixel, so an index can reach any of up to 256 entries; the function
// must return values below palette.size(). The alpha list may be shorter than the palette, as PNG
// treats the entries past its end as opaque.
Bytes palette_png(const std::vector<png_color>& palette, const std::vector<uint8_t>& alpha,
                  const std::function<uint8_t(uint32_t, uint32_t)>& index) {
  ImageToWrite w;
  w.width = kWidth;
  w.height = kHeight;
  w.bit_depth = 8;
  w.color_type = PNG_COLOR_TYPE_PALETTE;
  w.palette = palette;
  w.palette_alpha = alpha;
  w.rows.resize(uint64_t(kWidth) * kHeight);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) w.rows[y * kWidth + x] = index(x, y);
  }
  return libpng_encode(w).value();
}

// Deterministic noise: mt19937's output is the same everywhere.
uint32_t noise(uint32_t x, uint32_t y, uint32_t salt = 0) {
  // A fresh generator per pixel makes the value independent of the order in which pixels are
  // visited. With the default salt no two pixels of the 32 x 16 image share a seed: both factors
  // are prime, so equal sums would need x values 104729 apart.
  std::mt19937 g(x * 7919u + y * 104729u + salt);
  return g();
}

// Repeats an 8-bit value in both bytes, 0xAB becoming 0xABAB, which is the 16-bit form that
// reduces to 8 bits without loss. The argument must not exceed 255, hence the masks in the
// callers.
uint16_t wide(unsigned v8) { return uint16_t(v8 * 257); }

// More than 256 colours, every one distinct.
Rgba16 many_colours(uint32_t x, uint32_t y) {
  // Red holds x in its top five bits, and green less x gives y * 16, so these two already tell all
  // 512 pixels apart. Blue is plain noise.
  const uint32_t n = noise(x, y);
  return {wide((x * 8 + (n & 7)) & 0xFF), wide((y * 16 + x) & 0xFF), wide((n >> 8) & 0xFF), 0xFFFF};
}

// One row of the table. The input is a function so that the image is built inside the loop, after
// the case name has been set as the trace.
struct Case {
  const char* name;
  std::function<Bytes()> input;
  Format expected;
  std::function<void(PngOptimiserOptions&)> tweak = [](PngOptimiserOptions&) {};
  bool expect_trns = false;
};

// Expected formats read {colour type, depth}, with PNG's numbers: 0 gray, 2 RGB, 3 palette, 4 gray
// with alpha, 6 RGBA. The interlaced member defaults to false, so each case also demands a
// progressive output. Images from many_colours have 512 colours, too many for a palette, which
// leaves the truecolour reductions to decide the result.
std::vector<Case> cases() {
  return {
      {"16 to 8 bits", [] { return truecolour_png(PNG_COLOR_TYPE_RGB, 16, many_colours); }, {2, 8}},
      {"16 bits kept when one sample is not k x 257",
       [] {
         return truecolour_png(PNG_COLOR_TYPE_RGB, 16, [](uint32_t x, uint32_t y) {
           Rgba16 p = many_colours(x, y);
           // Green here is 5 * 16 + 3 = 83, or 0x5353, and becomes 0x5354. Its two bytes now
           // differ, so this single sample rules out 8 bits for the whole image.
           if (x == 3 && y == 5) p[1] += 1;
           return p;
         });
       },
       {2, 16}},
      {"bit depth reduction off",
       [] { return truecolour_png(PNG_COLOR_TYPE_RGB, 16, many_colours); },
       {2, 16},
       [](PngOptimiserOptions& o) { o.bit_depth_reduction = false; }},
      {"opaque alpha dropped",
       [] { return truecolour_png(PNG_COLOR_TYPE_RGBA, 8, many_colours); },
       {2, 8}},
      {"alpha kept when one pixel is not opaque",
       [] {
         return truecolour_png(PNG_COLOR_TYPE_RGBA, 8, [](uint32_t x, uint32_t y) {
           Rgba16 p = many_colours(x, y);
           if (x == 1 && y == 1) p[3] = wide(254);
           return p;
         });
       },
       {6, 8}},
      {"colour type reduction off",
       [] { return truecolour_png(PNG_COLOR_TYPE_RGBA, 8, many_colours); },
       {6, 8},
       [](PngOptimiserOptions& o) { o.color_type_reduction = false; }},
      {"one fully transparent colour becomes a key",
       [] {
         return truecolour_png(PNG_COLOR_TYPE_RGBA, 8, [](uint32_t x, uint32_t y) {
           // All the transparent pixels share the colour 1, 2, 3, as a tRNS key can name just one
           // colour.
           if ((x + y) % 5 == 0) return Rgba16{wide(1), wide(2), wide(3), 0};
           Rgba16 p = many_colours(x, y);
           // Setting the top bit of both bytes keeps red a multiple of 257 and at least 128, while
           // the key's red is 1.
           p[0] |= 0x8080;  // never the key colour
           return p;
         });
       },
       {2, 8},
       {},
       true},
      {"no key when the transparent colour also shows opaque",
       [] {
         return truecolour_png(PNG_COLOR_TYPE_RGBA, 8, [](uint32_t x, uint32_t y) {
           if ((x + y) % 5 == 0) return Rgba16{wide(1), wide(2), wide(3), 0};
           // Pixel (2, 2) gets past the test above because 4 % 5 is not 0. A key would make this
           // opaque pixel vanish too, so the alpha channel has to stay.
           if (x == 2 && y == 2) return Rgba16{wide(1), wide(2), wide(3), 0xFFFF};
           return many_colours(x, y);
         });
       },
       {6, 8}},
      {"rgb to gray",
       [] {
         return truecolour_png(PNG_COLOR_TYPE_RGB, 8, [](uint32_t x, uint32_t y) {
           // x * 8 + y runs through 0 to 263 before the mask, so all 256 levels occur and the gray
           // cannot go below 8 bits.
           const uint16_t g = wide((x * 8 + y) & 0xFF);
           return Rgba16{g, g, g, 0xFFFF};
         });
       },
       {0, 8}},
      {"rgba to gray alpha",
       [] {
         return truecolour_png(PNG_COLOR_TYPE_RGBA, 8, [](uint32_t x, uint32_t y) {
           const uint16_t g = wide((x * 8 + y) & 0xFF);
           // Alpha lies between 1 and 128, so no pixel is opaque or fully transparent and the
           // channel can neither be dropped nor become a key. The expected type 4, with colour
           // type reduction off, shows that going to gray has its own switch.
           return Rgba16{g, g, g, wide((noise(x, y) & 0x7F) + 1)};
         });
       },
       {4, 8},
       [](PngOptimiserOptions& o) { o.color_type_reduction = false; }},
      {"grayscale reduction off",
       [] {
         return truecolour_png(PNG_COLOR_TYPE_RGB, 8, [](uint32_t x, uint32_t y) {
           const uint16_t g = wide((x * 8 + y) & 0xFF);
           return Rgba16{g, g, g, 0xFFFF};
         });
       },
       {2, 8},
       [](PngOptimiserOptions& o) { o.grayscale_reduction = false; }},
      {"gray of four bit-replicated levels to 2 bits",
       [] {
         return truecolour_png(PNG_COLOR_TYPE_RGB, 8, [](uint32_t x, uint32_t y) {
           // The levels are 0, 85, 170 and 255, each a 2-bit pattern repeated four times: 2 gives
           // 10101010. Keeping the top two bits therefore loses nothing.
           const uint16_t g = wide(0x55 * (noise(x, y) & 3));
           return Rgba16{g, g, g, 0xFFFF};
         });
       },
       {0, 2},
       [](PngOptimiserOptions& o) { o.color_type_reduction = false; }},
      {"16-bit gray to 4 bits",
       [] {
         return truecolour_png(PNG_COLOR_TYPE_GRAY, 16, [](uint32_t x, uint32_t y) {
           // One hex digit repeated four times, such as 0xAAAA for 10, so the sample can shrink
           // from 16 bits straight to 4.
           const uint16_t g = uint16_t(0x1111 * (noise(x, y) & 15));
           return Rgba16{g, g, g, 0xFFFF};
         });
       },
       {0, 4}},
      {"gray alpha with opaque alpha to gray",
       [] {
         return truecolour_png(PNG_COLOR_TYPE_GRAY_ALPHA, 8, [](uint32_t x, uint32_t y) {
           const uint16_t g = wide((x * 8 + y * 3) & 0xFF);
           return Rgba16{g, g, g, 0xFFFF};
         });
       },
       {0, 8}},
      {"gray key kept through the depth reduction",
       [] {
         png_color_16 key{};
         // White is the key, 255 at 8 bits. At 1 bit it has to be rewritten as 1, or the white
         // pixels would turn opaque and the pixel comparison would fail.
         key.gray = 255;
         return truecolour_png(
             PNG_COLOR_TYPE_GRAY, 8,
             [](uint32_t x, uint32_t y) {
               const uint16_t g = (noise(x, y) & 1) ? 0xFFFF : 0;
               return Rgba16{g, g, g, 0xFFFF};
             },
             false, key);
       },
       {0, 1},
       {},
       true},
      {"rgb of 40 colours to palette",
       [] {
         return truecolour_png(PNG_COLOR_TYPE_RGB, 8, [](uint32_t x, uint32_t y) {
           // 40 colours are too many for a 4-bit palette's 16 entries, so the indices need 8 bits.
           // None of the three formulas leaves 0 to 255 for k up to 39.
           const unsigned k = noise(x, y) % 40;
           return Rgba16{wide(k * 6), wide(255 - k * 3), wide(k * 5 + 7), 0xFFFF};
         });
       },
       {3, 8}},
      {"rgba of 10 colours to a 4-bit palette with tRNS",
       [] {
         return truecolour_png(PNG_COLOR_TYPE_RGBA, 8, [](uint32_t x, uint32_t y) {
           const unsigned k = noise(x, y) % 10;
           // Alpha is 0, 60 and 120 for the first three colours and 255 for the rest. Ten entries
           // need more than 2 bits and fit in 4.
           return Rgba16{wide(k * 20), wide(k * 7), wide(200 - k), wide(k < 3 ? k * 60 : 255)};
         });
       },
       {3, 4},
       {},
       true},
      {"16-bit rgb with a key to 8 bits",
       [] {
         png_color_16 key{};
         // Both bytes of each key sample match, so the key reduces to 1, 2, 3 together with the
         // pixels.
         key.red = 0x0101;
         key.green = 0x0202;
         key.blue = 0x0303;
         return truecolour_png(
             PNG_COLOR_TYPE_RGB, 16,
             [](uint32_t x, uint32_t y) {
               if ((x + y) % 7 == 0) return Rgba16{0x0101, 0x0202, 0x0303, 0xFFFF};
               Rgba16 p = many_colours(x, y);
               // Keeps the other pixels off the key after the reduction as well, since red stays
               // at 128 or more in 8 bits.
               p[0] |= 0x8080;
               return p;
             },
             false, key);
       },
       {2, 8},
       {},
       true},
      {"palette: unused and repeated entries dropped, depth from the highest index",
       [] {
         std::vector<png_color> palette(200, png_color{9, 9, 9});
         palette[10] = {255, 0, 0};
         palette[150] = {0, 255, 0};
         palette[199] = {255, 0, 0};  // a repeat of entry 10
         return palette_png(palette, {}, [](uint32_t x, uint32_t y) {
           // Four indices are used but only three colours: 199 repeats the red of 10, and 3 is one
           // of the filler entries. Three entries have a highest index of 2, which takes 2 bits.
           const uint8_t pick[] = {10, 150, 199, 3};
           return pick[noise(x, y) & 3];
         });
       },
       {3, 2}},
      {"palette reduction off keeps the entries",
       [] {
         std::vector<png_color> palette(200, png_color{9, 9, 9});
         palette[10] = {255, 0, 0};
         return palette_png(palette, {}, [](uint32_t x, uint32_t y) {
           // Two colours would fit in 1 bit, but with the entries left in place index 199 still
           // needs 8.
           return uint8_t((noise(x, y) & 1) ? 10 : 199);
         });
       },
       {3, 8},
       [](PngOptimiserOptions& o) { o.palette_reduction = false; }},
      {"palette of grays to gray",
       [] {
         std::vector<png_color> palette(256);
         // The ramp runs backwards, so index 0 is white. Indices copied as gray levels would give
         // a negative image; they must be looked up.
         for (int i = 0; i < 256; ++i)
           palette[i] = {uint8_t(255 - i), uint8_t(255 - i), uint8_t(255 - i)};
         return palette_png(palette, {},
                            [](uint32_t x, uint32_t y) { return uint8_t(noise(x, y) & 0xFF); });
       },
       {0, 8}},
      {"palette with one transparent gray to gray with a key",
       [] {
         // Only entry 0, gray 7, is transparent, and no opaque entry has that gray, so it can
         // serve as the key. The other three grays would fit in 2 bits; 7 would not, and the
         // expected depth stays 8.
         std::vector<png_color> palette = {{7, 7, 7}, {0, 0, 0}, {255, 255, 255}, {85, 85, 85}};
         return palette_png(palette, {0},
                            [](uint32_t x, uint32_t y) { return uint8_t(noise(x, y) & 3); });
       },
       {0, 8},
       {},
       true},
      {"interlaced input comes out progressive",
       [] { return truecolour_png(PNG_COLOR_TYPE_RGB, 8, many_colours, true); },
       {2, 8, false}},
  };
}

TEST(PngOptimiseReductions, EachKeepsEveryPixelAndReachesItsFormat) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Bytes input = c.input();
    PngOptimiserOptions options = default_options();
    options.force = true;  // the format is checked, whatever the size
    // A table row that writes {} for the tweak, in order to reach expect_trns, holds an empty
    // function rather than the default one. Calling it would throw, so it is tested first.
    if (c.tweak) c.tweak(options);
    const Bytes output = optimise_ok(input, options);
    expect_same_pixels(input, output);
    EXPECT_EQ(format_of(output), c.expected)
        << "got colour type " << format_of(output).color << ", depth " << format_of(output).depth;
    EXPECT_EQ(has_chunk(output, "tRNS"), c.expect_trns);
  }
}

// Six colours are drawn, of which only k = 4 is transparent. Its entry must move to index 0, so
// that tRNS can end after one byte and leave the five opaque entries to PNG's default.
TEST(PngOptimiseReductions, PaletteEntriesAreTransparentFirstAndTrnsStopsEarly) {
  const Bytes input = truecolour_png(PNG_COLOR_TYPE_RGBA, 8, [](uint32_t x, uint32_t y) {
    const unsigned k = noise(x, y) % 6;
    return Rgba16{wide(k * 40), wide(k), wide(9), wide(k == 4 ? 0 : 255)};
  });
  PngOptimiserOptions options = default_options();
  options.force = true;
  const Bytes output = optimise_ok(input, options);
  expect_same_pixels(input, output);
  for (const auto& c : list_chunks(output)) {
    if (c.type == "tRNS") {
      // The braces give a vector holding one byte of value 0, not an empty one.
      EXPECT_EQ(c.data, Bytes{0});
    }
    if (c.type == "PLTE") {
      EXPECT_EQ(c.data.size(), 6u * 3);
    }
  }
}

}  // namespace
}  // namespace imgbind::png::optimise::testing
