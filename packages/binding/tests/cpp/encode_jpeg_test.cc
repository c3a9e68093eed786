/*
 * Checks JPEG output from three sides. A small marker parser reads the headers, so quantisation
 * tables and sampling can be compared with values computed here. Byte comparison of whole files
 * shows which qualities and which pixel layouts count as equal. Finally, the external djpeg tool
 * decodes a file, and its pixels are compared with the source within a small tolerance.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "encode_support.h"

namespace imgbind::transformer {
namespace {

using imgbind::testing::encode_ok;
using imgbind::testing::make_image;

// The example tables of the JPEG standard, in natural order.
constexpr int kLuma[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                           14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                           18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                           49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr int kChroma[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                             24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                             99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                             99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// Entry k is the natural-order position of the k-th coefficient in zigzag order.
constexpr int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Scales a base table and returns it in zigzag order, the order a JPEG file stores it in. Quality
// 25 gives scale 200, so 16 becomes 32; quality 75 gives scale 50, so 16 becomes 8. At quality 1
// the same entry reaches 800 and is cut to 255, and at 100 the scale is 0, so each entry is lifted
// to 1. Quality must be at least 1, because it is a divisor.
std::vector<int> scaled_table(const int* base, int quality) {
  const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  std::vector<int> out;
  for (int k = 0; k < 64; ++k) {
    int v = (base[kZigzag[k]] * scale + 50) / 100;
    out.push_back(v < 1 ? 1 : (v > 255 ? 255 : v));
  }
  return out;
}

// The marker segments before the scan data.
struct JpegHeaders {
  bool jfif = false;
  int sof = -1;  // marker: 0xC0 baseline
  int components = 0;
  // One byte per component, horizontal factor in the high half and vertical in the low half.
  std::vector<int> sampling;
  std::vector<std::vector<int>> tables;
};

// Walks the segments from just behind the two-byte start marker. It stops at the scan header
// (0xDA), because the compressed data after it has no length field to step over. It expects
// well-formed input, as segment bodies are not checked against the end of the buffer.
JpegHeaders parse(const std::vector<uint8_t>& jpeg) {
  JpegHeaders h;
  size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const int marker = jpeg[at + 1];
    const size_t length = jpeg[at + 2] << 8 | jpeg[at + 3];
    const uint8_t* body = &jpeg[at + 4];
    if (marker == 0xE0 && std::string(reinterpret_cast<const char*>(body), 4) == "JFIF") {
      h.jfif = true;
    } else if (marker == 0xDB) {
      // Each table takes 65 bytes, one for precision and number and 64 for the values, and a
      // segment may hold several: length 132 leaves 130 bytes, so two tables.
      for (size_t t = 0; t + 65 <= length - 2; t += 65) {
        h.tables.emplace_back(body + t + 1, body + t + 65);
      }
    } else if (marker >= 0xC0 && marker <= 0xC2) {
      h.sof = marker;
      // Precision, height and width fill bytes 0 to 4, then the count follows. Each component has
      // three bytes with the sampling in the middle, so component 1 has it at body[10].
      h.components = body[5];
      for (int c = 0; c < h.components; ++c) h.sampling.push_back(body[6 + 3 * c + 1]);
    } else if (marker == 0xDA) {
      break;
    }
    // The stored length counts its own two bytes but not the marker's, hence the extra 2.
    at += 2 + length;
  }
  return h;
}

TEST(EncodeJpeg, QuantisationTablesFollowTheQualityRule) {
  const DecodedImage image = make_image(ColorType::Rgb8, 16, 16);
  // The values lie on both sides of 50, where the scaling formula changes, and include both ends.
  for (int q : {1, 2, 10, 25, 49, 50, 51, 75, 90, 99, 100}) {
    SCOPED_TRACE(q);
    const JpegHeaders h = parse(encode_ok(image, output::Jpeg{static_cast<uint32_t>(q)}));
    ASSERT_EQ(h.tables.size(), 2u);
    EXPECT_EQ(h.tables[0], scaled_table(kLuma, q));
    EXPECT_EQ(h.tables[1], scaled_table(kChroma, q));
  }
}

// 0 is raised to 1 and 101 lowered to 100, but only after the low byte is taken: 300 becomes 44
// and not 100. The last line proves that neighbouring qualities do differ.
TEST(EncodeJpeg, QualityKeepsItsLowEightBitsThenClamps) {
  const DecodedImage image = make_image(ColorType::Rgb8, 24, 16);
  auto at = [&](uint32_t q) { return encode_ok(image, output::Jpeg{q}); };
  EXPECT_EQ(at(0), at(1));
  EXPECT_EQ(at(101), at(100));
  EXPECT_EQ(at(256), at(1));
  EXPECT_EQ(at(356), at(100));
  EXPECT_EQ(at(300), at(44));
  EXPECT_EQ(at(0xFFFFFF00u + 90), at(90));
  EXPECT_NE(at(44), at(45));
}

// Grey input is written with three components too, and no chroma is subsampled.
TEST(EncodeJpeg, BaselineJfifWithThreeFullResolutionComponents) {
  for (ColorType layout : {ColorType::L8, ColorType::Rgba8, ColorType::Rgb16}) {
    SCOPED_TRACE(color_type_name(layout));
    const JpegHeaders h = parse(encode_ok(make_image(layout, 17, 9), output::Jpeg{}));
    EXPECT_TRUE(h.jfif);
    EXPECT_EQ(h.sof, 0xC0);
    EXPECT_EQ(h.components, 3);
    EXPECT_EQ(h.sampling, (std::vector<int>{0x11, 0x11, 0x11}));
  }
}

// Builds `layout` so that its 8-bit reading is exactly `rgb` (alpha anything).
DecodedImage same_pixels_as(const DecodedImage& rgb, ColorType layout, bool grey) {
  DecodedImage out = make_image(layout, rgb.width, rgb.height, 5);
  const unsigned ch = channel_count(layout);
  const size_t pixels = static_cast<size_t>(rgb.width) * rgb.height;
  // Indexes three samples a pixel, so the source must be Rgb8. For grey layouts the first channel
  // stands for all three.
  auto level = [&](size_t p, unsigned c) {
    return imgbind::testing::sample8(rgb, p * 3 + (grey ? 0 : c));
  };
  for (size_t p = 0; p < pixels; ++p) {
    // Only colour channels are written; an alpha channel keeps what make_image gave it.
    for (unsigned c = 0; c < (ch >= 3 ? 3u : 1u); ++c) {
      const uint8_t v = level(p, c);
      std::visit(
          [&](auto& s) {
            using T = std::decay_t<decltype(s[0])>;
            if constexpr (std::is_same_v<T, uint8_t>) s[p * ch + c] = v;
            // This is the highest 16-bit value that still narrows to v: 100 becomes 25828, and one
            // more would read as 101. For 255 the product is already 65535, so adding 128 would
            // wrap.
            if constexpr (std::is_same_v<T, uint16_t>)
              s[p * ch + c] = static_cast<T>(v * 257 + (v < 255 ? 128 : 0));
            if constexpr (std::is_same_v<T, float>) s[p * ch + c] = v / 255.0f;
          },
          out.samples);
    }
  }
  return out;
}

TEST(EncodeJpeg, EveryLayoutIsReadAsEightBitRgbWithoutAlpha) {
  const DecodedImage colour = make_image(ColorType::Rgb8, 19, 11, 3);
  DecodedImage grey = colour;
  auto& g = std::get<SampleVec<uint8_t>>(grey.samples);
  // Red is copied over green and blue, so a one-channel layout can carry the same picture.
  for (size_t i = 0; i < g.size(); i += 3) g[i + 1] = g[i + 2] = g[i];
  const auto want_colour = encode_ok(colour, output::Jpeg{80});
  const auto want_grey = encode_ok(grey, output::Jpeg{80});
  for (ColorType layout : imgbind::testing::kAllLayouts) {
    SCOPED_TRACE(color_type_name(layout));
    const bool is_grey = channel_count(layout) <= 2;
    const DecodedImage image = same_pixels_as(is_grey ? grey : colour, layout, is_grey);
    // Equal files mean that the wider samples were narrowed as expected and that alpha had no
    // influence.
    EXPECT_EQ(encode_ok(image, output::Jpeg{80}), is_grey ? want_grey : want_colour);
  }
}

// Decodes with Debian's djpeg into RGB samples; empty when the tool is missing.
std::vector<uint8_t> djpeg(const std::vector<uint8_t>& jpeg, uint32_t& w, uint32_t& h) {
  if (std::system("command -v djpeg >/dev/null 2>&1") != 0) return {};
  imgbind::testing::TempFile in(".jpg");
  imgbind::testing::TempFile out(".ppm");
  in.write(jpeg);
  const std::string cmd = "djpeg -pnm -outfile " + out.path() + " " + in.path();
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream f(out.path(), std::ios::binary);
  std::string magic;
  int maxval = 0;
  f >> magic >> w >> h >> maxval;
  // Exactly one whitespace byte ends the PPM header. Skipping more could swallow pixels whose
  // values look like whitespace.
  f.get();
  std::vector<uint8_t> rgb((std::istreambuf_iterator<char>(f)), {});
  EXPECT_EQ(magic, "P6");
  return rgb;
}

TEST(EncodeJpeg, DecodesWithAnIndependentDecoder) {
  DecodedImage image = make_image(ColorType::Rgb8, 40, 24);
  auto& s = std::get<SampleVec<uint8_t>>(image.samples);
  for (size_t i = 0; i < s.size(); ++i) {
    const size_t p = i / 3;
    // Sample 125 is pixel 41, so column 1, row 1, channel 2: 5 + 3 + 40 = 48.
    s[i] = static_cast<uint8_t>((p % 40) * 5 + (p / 40) * 3 + (i % 3) * 20);
  }
  uint32_t w = 0;
  uint32_t h = 0;
  const auto rgb = djpeg(encode_ok(image, output::Jpeg{100}), w, h);
  if (rgb.empty()) GTEST_SKIP() << "djpeg not installed";
  EXPECT_EQ(w, 40u);
  EXPECT_EQ(h, 24u);
  ASSERT_EQ(rgb.size(), s.size());
  // Quality 100 quantises nothing; what is left is the colour conversion's rounding.
  int worst = 0;
  long total = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    worst = std::max(worst, std::abs(rgb[i] - s[i]));
    total += std::abs(rgb[i] - s[i]);
  }
  // The first limit catches single bad samples, the second a small shift spread over the whole
  // picture.
  EXPECT_LE(worst, 4);
  EXPECT_LT(static_cast<double>(total) / s.size(), 1.0);
}

}  // namespace
}  // namespace imgbind::transformer
