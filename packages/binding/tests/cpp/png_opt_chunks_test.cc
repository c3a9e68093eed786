/*
 * Checks what the PNG optimiser does with chunks and file size, on small images built chunk by
 * chunk. Most tests run `optimise_ok` on such a file, confirm that the pixels are unchanged, and
 * then look at the chunks or the pixel format of the result. The two are linked: a kept profile or
 * animation can block a reduction, and a reduction can rewrite or remove chunks tied to the old
 * format. The last tests cover when the input is handed back and when its compressed data is left
 * alone.
 */
#include <algorithm>

#include "png_opt_test_support.h"

namespace imgbind::png::optimise::testing {
namespace {

// With a side of 16, `x * 16 + y` gives each of the 256 pixels its own value from 0 to 255.
constexpr uint32_t kSide = 16;

// Rows of 8-bit RGB with filter bytes; gray content when `gray`, and one pixel
// colour (1, 2, 3) that a colour key can name.
Bytes rgb_rows(bool gray) {
  Bytes raw;
  for (uint32_t y = 0; y < kSide; ++y) {
    raw.push_back(0);
    for (uint32_t x = 0; x < kSide; ++x) {
      const uint8_t v = uint8_t(x * 16 + y);
      // Other pixels have equal red and blue, so (1, 2, 3) occurs once and a key naming it matches
      // one pixel.
      if (x == 0 && y == 0 && !gray) {
        for (uint8_t c : {1, 2, 3}) raw.push_back(c);
      } else {
        for (uint8_t c : {v, gray ? v : uint8_t(255 - v), v}) raw.push_back(c);
      }
    }
  }
  return raw;
}

// A stand-in ICC profile: only its header's colour space field matters here.
Bytes iccp(const char* space) {
  // An ICC header is 128 bytes, and the 4 after it are the tag count, zero here. The colour space
  // field is at offset 16 and takes four characters, so `space` must have at least that many.
  Bytes profile(132, 0);
  std::copy(space, space + 4, profile.begin() + 16);
  // The iCCP payload starts with a name ending in zero, then compression method 0, then the zlib
  // data.
  Bytes out = {'i', 'c', 'c', 0, 0};
  const Bytes z = zlib(profile);
  out.insert(out.end(), z.begin(), z.end());
  return out;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// An RGB file with a profile, a time, a colour key for (1, 2, 3) and a text chunk, all placed
// before the image data. When `gray` is set no pixel has the key's colour. The text's zero
// separator is appended as a character, since a literal containing it would be cut there when
// turned into a string.
Bytes tagged_png(bool gray, const char* space = "RGB ") {
  return PngBuilder()
      .chunk("IHDR", ihdr(kSide, kSide, 8, 2))
      .chunk("iCCP", iccp(space))
      .chunk("tIME", {0x07, 0xE8, 1, 2, 3, 4, 5})
      .chunk("tRNS", {0, 1, 0, 2, 0, 3})
      .chunk("tEXt", text(std::string("Comment") + '\0' + "hello"))
      .chunk("IDAT", zlib(rgb_rows(gray), 1))
      .chunk("IEND", {})
      .bytes;
}

PngOptimiserOptions stripping(ChunkStripping::Mode mode) {
  PngOptimiserOptions o = default_options();
  o.strip.mode = mode;
  // Without this the input could come back whenever the result isn't smaller, and the tests would
  // be looking at the input's chunks.
  o.force = true;
  return o;
}

TEST(PngOptimiseChunks, StripModesKeepWhatTheySay) {
  using Mode = ChunkStripping::Mode;
  struct Row {
    Mode mode;
    bool text, time, profile;
  };
  for (const Row& r : {Row{Mode::Safe, false, false, true}, Row{Mode::All, false, false, false},
                       Row{Mode::None, true, true, true}}) {
    SCOPED_TRACE(int(r.mode));
    const Bytes input = tagged_png(false);
    const Bytes out = optimise_ok(input, stripping(r.mode));
    expect_same_pixels(input, out);
    EXPECT_EQ(has_chunk(out, "tEXt"), r.text);
    EXPECT_EQ(has_chunk(out, "tIME"), r.time);
    EXPECT_EQ(has_chunk(out, "iCCP"), r.profile);
    // tRNS decides which pixels are transparent, so no strip mode may drop it.
    EXPECT_TRUE(has_chunk(out, "tRNS"));
  }
}

TEST(PngOptimiseChunks, ChunksKeepTheirSideOfTheImageData) {
  PngOptimiserOptions o = stripping(ChunkStripping::Mode::None);
  o.color_type_reduction = false;
  const Bytes out = optimise_ok(tagged_png(false), o);
  const auto names = chunk_names(out);
  // The input has tIME before tRNS. The output puts tRNS first and keeps the other chunks in their
  // order, still ahead of IDAT.
  const std::vector<std::string> want = {"IHDR", "iCCP", "tRNS", "tIME", "tEXt", "IDAT", "IEND"};
  EXPECT_EQ(names, want);
}

TEST(PngOptimiseChunks, RgbProfileBlocksTheGrayReduction) {
  struct Row {
    const char* space;
    ChunkStripping::Mode mode;
    int color;
  };
  using Mode = ChunkStripping::Mode;
  // A kept profile must suit the result: "RGB " and the unknown "junk" hold the image at colour
  // type 2, "GRAY" allows 0. In the second row the mode removes the profile, and with it the
  // obstacle.
  for (const Row& r : {Row{"RGB ", Mode::Safe, 2}, Row{"RGB ", Mode::All, 0},
                       Row{"GRAY", Mode::Safe, 0}, Row{"junk", Mode::Safe, 2}}) {
    SCOPED_TRACE(std::string(r.space) + " " + std::to_string(int(r.mode)));
    PngOptimiserOptions o = stripping(r.mode);
    // This switch doesn't govern the step from RGB to gray, as two of the rows still expect colour
    // type 0.
    o.color_type_reduction = false;
    const Bytes input = tagged_png(true, r.space);
    const Bytes out = optimise_ok(input, o);
    expect_same_pixels(input, out);
    EXPECT_EQ(format_of(out).color, r.color);
  }
}

TEST(PngOptimiseChunks, FormatDependentChunksFollowTheReduction) {
  // Gray content in RGB, with a gray background, significant bits and a colour that no
  // gray result can show as background.
  auto with = [](Bytes bkgd) {
    return PngBuilder()
        .chunk("IHDR", ihdr(kSide, kSide, 8, 2))
        .chunk("sBIT", {8, 8, 8})
        .chunk("bKGD", bkgd)
        .chunk("IDAT", zlib(rgb_rows(true)))
        .chunk("IEND", {})
        .bytes;
  };
  PngOptimiserOptions o = stripping(ChunkStripping::Mode::None);
  o.color_type_reduction = false;
  // An RGB background is three 16-bit samples, here all 7, so it has an exact gray equivalent.
  const Bytes gray_bg = optimise_ok(with({0, 7, 0, 7, 0, 7}), o);
  EXPECT_EQ(format_of(gray_bg).color, 0);
  EXPECT_FALSE(has_chunk(gray_bg, "sBIT"));
  for (const auto& c : list_chunks(gray_bg)) {
    if (c.type == "bKGD") {
      // The three equal samples become gray's single 16-bit one.
      EXPECT_EQ(c.data, (Bytes{0, 7}));
    }
  }
  // (255, 0, 0) has no gray equivalent. The background is given up and the reduction still goes
  // ahead.
  const Bytes red_bg = optimise_ok(with({0, 255, 0, 0, 0, 0}), o);
  EXPECT_EQ(format_of(red_bg).color, 0);
  EXPECT_FALSE(has_chunk(red_bg, "bKGD"));
}

// Two frames of gray content stored as RGB: the second frame's data depends on RGB.
Bytes animated_png() {
  // Both frames share this data. Sequence numbers run across fcTL and fdAT together: 0 and 1 for
  // the two fcTL chunks, 2 for the fdAT. In acTL, `seq` just serves to write two 32-bit numbers, 2
  // frames and 0 for endless play.
  const Bytes frame = zlib(rgb_rows(true));
  return PngBuilder()
      .chunk("IHDR", ihdr(kSide, kSide, 8, 2))
      .chunk("acTL", seq(2, seq(0)))
      .chunk("fcTL", fctl(0, kSide))
      .chunk("IDAT", frame)
      .chunk("fcTL", fctl(1, kSide))
      .chunk("fdAT", seq(2, frame))
      .chunk("IEND", {})
      .bytes;
}

TEST(PngOptimiseChunks, KeptAnimationKeepsItsFormat) {
  const Bytes input = animated_png();
  // Safe mode keeps the animation. The second frame must match the header's format, so the image
  // stays RGB although its content is gray.
  const Bytes kept = optimise_ok(input, stripping(ChunkStripping::Mode::Safe));
  expect_same_pixels(input, kept);
  EXPECT_EQ(format_of(kept), (Format{2, 8, false}));
  const std::vector<std::string> want = {"IHDR", "acTL", "fcTL", "IDAT", "fcTL", "fdAT", "IEND"};
  EXPECT_EQ(chunk_names(kept), want);

  // All drops the animation chunks, so nothing depends on RGB any more and the gray reduction goes
  // through.
  const Bytes still = optimise_ok(input, stripping(ChunkStripping::Mode::All));
  expect_same_pixels(input, still);
  EXPECT_EQ(format_of(still).color, 0);
  EXPECT_FALSE(has_chunk(still, "fdAT"));
  EXPECT_FALSE(has_chunk(still, "fcTL"));
}

TEST(PngOptimiseChunks, KeptInterlacedAnimationStaysInterlaced) {
  imgbind::testing::ImageToWrite w;
  w.width = w.height = kSide;
  w.color_type = PNG_COLOR_TYPE_RGB;
  w.interlaced = true;
  const Bytes rows = rgb_rows(false);
  for (uint32_t y = 0; y < kSide; ++y) {
    // `rgb_rows` puts a filter byte before each row, making it 16 × 3 + 1 = 49 bytes, and the
    // extra 1 skips it. Row 1 is thus bytes 50 to 97.
    w.rows.insert(w.rows.end(), rows.begin() + y * (kSide * 3 + 1) + 1,
                  rows.begin() + (y + 1) * (kSide * 3 + 1));
  }
  const Bytes plain = imgbind::testing::libpng_encode(w).value();
  // The same file with an animation control chunk whose only frame is the image.
  const auto chunks = list_chunks(plain);
  PngBuilder b;
  for (const auto& c : chunks) {
    // Asking the builder's own bytes whether acTL is already there keeps the insertion to the
    // first IDAT, should the image data be split over several.
    if (c.type == "IDAT" && !has_chunk(b.bytes, "acTL")) {
      b.chunk("acTL", seq(1, seq(0))).chunk("fcTL", fctl(0, kSide));
    }
    b.chunk(c.type, c.data);
  }
  const Bytes out = optimise_ok(b.bytes, stripping(ChunkStripping::Mode::Safe));
  expect_same_pixels(b.bytes, out);
  EXPECT_TRUE(format_of(out).interlaced);
  EXPECT_TRUE(has_chunk(out, "acTL"));
}

TEST(PngOptimiseSize, NotSmallerGivesTheInputBackUnlessForced) {
  PngOptimiserOptions o = default_options();
  const Bytes input = tagged_png(false);
  const Bytes once = optimise_ok(input, o);
  ASSERT_LT(once.size(), input.size());
  EXPECT_EQ(optimise_ok(once, o), once);  // already as small as it gets

  // A smooth 16-bit image that narrows to 8 bits; stored deflate blocks then make the
  // result far larger than the input.
  Bytes raw;
  for (uint32_t y = 0; y < 64; ++y) {
    raw.push_back(0);
    for (uint32_t x = 0; x < 64; ++x) {
      for (uint8_t v : {uint8_t(x * 4), uint8_t(y * 4), uint8_t(0)}) {
        // Writing the byte twice makes a 16-bit sample of v × 257, which narrows to 8 bits and
        // back without loss.
        raw.push_back(v);
        raw.push_back(v);
      }
    }
  }
  const Bytes wide = PngBuilder()
                         .chunk("IHDR", ihdr(64, 64, 16, 2))
                         .chunk("IDAT", zlib(raw, 12))
                         .chunk("IEND", {})
                         .bytes;
  // Level 0 stores the data uncompressed. As 8-bit RGB that is 64 × (1 + 192) = 12352 bytes, more
  // than the smooth gradient takes at level 12, so the input must come back byte for byte.
  o.deflate_level = 0;
  EXPECT_EQ(optimise_ok(wide, o), wide);
  o.force = true;
  const Bytes forced = optimise_ok(wide, o);
  EXPECT_GT(forced.size(), wide.size());
  // Depth 8 shows that the forced result really is the reduced image and not the input.
  EXPECT_EQ(format_of(forced).depth, 8);
  expect_same_pixels(wide, forced);
}

TEST(PngOptimiseSize, IdatRecodingOffKeepsTheImageDataWhenNothingReduces) {
  PngOptimiserOptions o = default_options();
  o.idat_recoding = false;
  o.strip.mode = ChunkStripping::Mode::All;
  const Bytes input = tagged_png(false);
  PngOptimiserOptions no_reduction = o;
  // The pixels are coloured, so gray is ruled out as well. With the format unchanged the old
  // compressed data still fits and can be carried over while the other chunks are stripped.
  no_reduction.color_type_reduction = false;
  const Bytes out = optimise_ok(input, no_reduction);
  // Returns the first IDAT payload, or nothing if there is none; `tagged_png` writes a single one.
  auto idat = [](const Bytes& png) {
    for (const auto& c : list_chunks(png)) {
      if (c.type == "IDAT") return c.data;
    }
    return Bytes();
  };
  EXPECT_EQ(idat(out), idat(input));
  EXPECT_FALSE(has_chunk(out, "tEXt"));
}

}  // namespace
}  // namespace imgbind::png::optimise::testing
