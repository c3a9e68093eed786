/*
 * Checks the PNG decoder in three ways: hand-built files with known pixels or a known error text,
 * generated files whose decode must equal libpng's, and a corpus of real files described by a
 * manifest. Files go through `decode`, which returns either an image or an error that starts with
 * `kPngError`. Two tests also call the reader beneath it, to see the stored samples and to find
 * where the image data lies in a file. Random images come from fixed seeds, so a failing case
 * repeats on the next run.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "codec/decoders.h"
#include "codec/png/reader.h"
#include "codec_test_support.h"
#include "corpus.h"
#include "image_builders.h"
#include "png_builder.h"
#include "png_reference.h"

namespace imgbind {
namespace {

using Bytes = std::vector<uint8_t>;
using test::corpus_dir;
using test::CorpusEntry;
using test::read_file;
using testing::libpng_decode;
using testing::ReferenceImage;
using testing::sample_bytes;
using testing::png_files::ihdr;
using testing::png_files::minimal_png;
using testing::png_files::PngBuilder;
using testing::png_files::put_be32;
using testing::png_files::zlib;

// Prefix of the decoder's error texts. Hand-made cases compare the whole message, corpus cases
// just this start.
const std::string kPngError = "Format error decoding Png: ";

codec::CodecResult<DecodedImage> decode(const Bytes& file) {
  return codec::testing::decode_with(codec::decode_png, file);
}

// Our decode must equal libpng's, layout and every byte.
void expect_same_as_libpng(const DecodedImage& ours, const ReferenceImage& ref) {
  // Names are compared instead of enum values so that a mismatch prints something readable.
  EXPECT_EQ(color_type_name(ours.layout), color_type_name(ref.layout));
  EXPECT_EQ(ours.width, ref.width);
  EXPECT_EQ(ours.height, ref.height);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both pixel buffers.
  EXPECT_TRUE(sample_bytes(ours) == ref.bytes) << "pixels differ from libpng";
}

// ---- Building files by hand ------------------------------------------------------------

// A 4 × 2 8-bit gray image, rows filtered with None and Sub: 0 10 20 30 / 5 6 7 8.
const Bytes kGrayRows = {0, 0, 10, 20, 30, 1, 5, 1, 1, 1};
// The second row has filter type 1 (Sub), which adds the sample to the left: 5, 5 + 1 = 6, 6 + 1 =
// 7, 7 + 1 = 8.
const Bytes kGrayPixels = {0, 10, 20, 30, 5, 6, 7, 8};

// The header stays 4 × 2 whatever `rows` holds, so a full stream is 2 × (1 + 4) = 10 bytes.
// Callers get a bad filter type or a wrong length by changing `rows` alone, with valid zlib data
// and CRCs around it.
Bytes gray_png(const Bytes& rows = kGrayRows) { return minimal_png(ihdr(4, 2, 8, 0), zlib(rows)); }

// ---- Hand-made files ----------------------------------------------------------------

struct Rejected {
  const char* name;
  Bytes file;
  // The message without the `kPngError` prefix; it has to match to the end.
  std::string reason;
};

TEST(PngDecode, RejectsDamagedFilesWithTheirReason) {
  const Bytes rows = zlib(kGrayRows);
  const Bytes gray = ihdr(4, 2, 8, 0);
  const Bytes plte = {0, 0, 0, 255, 255, 255};
  Bytes no_signature = gray_png();
  no_signature[1] = 'Q';
  Bytes huge_chunk = PngBuilder().chunk("IHDR", gray).bytes;
  // A chunk length may be at most 2^31 − 1, and this is one more. The few bytes that follow can't
  // fill such a chunk either, yet the expected reason is the length itself.
  put_be32(huge_chunk, 0x80000000u);
  huge_chunk.insert(huge_chunk.end(), {'I', 'D', 'A', 'T', 0, 0, 0, 0});
  Bytes bad_name = PngBuilder().chunk("IHDR", gray).chunk("IDAT", rows).bytes;
  // The signature takes 8 bytes and the IHDR chunk 4 + 4 + 13 + 4 = 25, so IDAT starts at 33 and
  // its name 4 bytes later. The CRC isn't recomputed, so the name has to be checked before the CRC
  // for the expected reason to appear.
  bad_name[33 + 4] = '1';

  // Order of checks matters in many of these. The files with a bad header field hold nothing after
  // IHDR, so the header must be refused as soon as it is read, or the reason would be the absent
  // IDAT. The short and long streams inflate to 9 and 11 bytes where the header calls for 10. ABCD
  // counts as critical because its first letter is upper case.
  const std::vector<Rejected> cases = {
      {"empty", {}, "invalid signature"},
      {"signature", no_signature, "invalid signature"},
      {"signature only", PngBuilder().bytes, "missing IHDR chunk"},
      {"IHDR not first", PngBuilder().chunk("tEXt", {'a', 0}).chunk("IHDR", gray).bytes,
       "missing IHDR chunk"},
      {"IHDR crc", PngBuilder().chunk("IHDR", gray, true).chunk("IDAT", rows).bytes,
       "crc mismatch in IHDR chunk"},
      {"IDAT crc", PngBuilder().chunk("IHDR", gray).chunk("IDAT", rows, true).bytes,
       "crc mismatch in IDAT chunk"},
      {"PLTE crc",
       PngBuilder()
           .chunk("IHDR", ihdr(4, 2, 8, 3))
           .chunk("PLTE", plte, true)
           .chunk("IDAT", rows)
           .bytes,
       "crc mismatch in PLTE chunk"},
      {"no IDAT", PngBuilder().chunk("IHDR", gray).chunk("IEND", {}).bytes, "missing IDAT chunk"},
      {"no IDAT, no IEND", PngBuilder().chunk("IHDR", gray).bytes, "missing IDAT chunk"},
      {"no PLTE", PngBuilder().chunk("IHDR", ihdr(4, 2, 8, 3)).chunk("IDAT", rows).bytes,
       "missing PLTE chunk"},
      {"short PLTE",
       PngBuilder().chunk("IHDR", ihdr(4, 2, 8, 3)).chunk("PLTE", {1, 2}).chunk("IDAT", rows).bytes,
       "invalid PLTE chunk"},
      {"duplicate IHDR", PngBuilder().chunk("IHDR", gray).chunk("IHDR", gray).bytes,
       "duplicate IHDR chunk"},
      {"unknown critical chunk",
       PngBuilder().chunk("IHDR", gray).chunk("ABCD", {}).chunk("IDAT", rows).bytes,
       "unknown critical chunk ABCD"},
      {"chunk length", huge_chunk, "invalid chunk length"},
      {"chunk name", bad_name, "invalid chunk type"},
      {"IHDR length", PngBuilder().chunk("IHDR", Bytes(12)).bytes, "invalid IHDR chunk length"},
      {"zero width", PngBuilder().chunk("IHDR", ihdr(0, 2, 8, 0)).bytes,
       "invalid image dimensions"},
      {"width 2^31", PngBuilder().chunk("IHDR", ihdr(0x80000000u, 2, 8, 0)).bytes,
       "invalid image dimensions"},
      {"color type 1", PngBuilder().chunk("IHDR", ihdr(4, 2, 8, 1)).bytes, "invalid color type"},
      {"gray depth 3", PngBuilder().chunk("IHDR", ihdr(4, 2, 3, 0)).bytes,
       "invalid bit depth for the color type"},
      {"palette depth 16", PngBuilder().chunk("IHDR", ihdr(4, 2, 16, 3)).bytes,
       "invalid bit depth for the color type"},
      {"rgb depth 4", PngBuilder().chunk("IHDR", ihdr(4, 2, 4, 2)).bytes,
       "invalid bit depth for the color type"},
      {"compression", PngBuilder().chunk("IHDR", ihdr(4, 2, 8, 0, 0, 1)).bytes,
       "unknown compression method"},
      {"filter method", PngBuilder().chunk("IHDR", ihdr(4, 2, 8, 0, 0, 0, 1)).bytes,
       "unknown filter method"},
      {"interlace", PngBuilder().chunk("IHDR", ihdr(4, 2, 8, 0, 2)).bytes,
       "unknown interlace method"},
      {"filter type 5", gray_png({0, 0, 10, 20, 30, 5, 5, 1, 1, 1}), "invalid filter type"},
      {"stream short", gray_png({0, 0, 10, 20, 30, 1, 5, 1, 1}), "not enough image data"},
      {"stream long", gray_png({0, 0, 10, 20, 30, 1, 5, 1, 1, 1, 0}), "too much image data"},
      {"stream corrupt",
       PngBuilder().chunk("IHDR", gray).chunk("IDAT", {0x78, 0x9C, 0xFF, 0xFF, 0xFF}).bytes,
       "corrupt deflate stream"},
  };
  for (const Rejected& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = decode(c.file);
    // An assertion, because a result that is ok has no error to read on the next line.
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text, kPngError + c.reason);
  }
}

TEST(PngDecode, ToleratesWhatCommonDecodersAccept) {
  const Bytes gray = ihdr(4, 2, 8, 0);
  const Bytes rows = zlib(kGrayRows);
  Bytes split_rows = rows;
  // Copied before the resize below drops these bytes from `split_rows`. The cut falls inside the
  // zlib stream, so neither part inflates without the other.
  const Bytes tail(split_rows.begin() + 5, split_rows.end());
  split_rows.resize(5);
  Bytes cut_after_image = gray_png();
  // IEND takes 12 bytes: length, name and CRC. Removing 6 leaves its length and the first two
  // letters of its name.
  cut_after_image.resize(cut_after_image.size() - 6);

  // Each file holds the complete image, so each must decode to the same pixels. The chunk named
  // XXXX is critical by its first letter and has a bad CRC, but it comes after the image data and
  // must not matter.
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"damaged ancillary chunk", PngBuilder()
                                      .chunk("IHDR", gray)
                                      .chunk("tEXt", {'k', 0, 'v'}, true)
                                      .chunk("IDAT", rows)
                                      .bytes},
      {"no IEND", PngBuilder().chunk("IHDR", gray).chunk("IDAT", rows).bytes},
      {"IEND cut short", cut_after_image},
      {"split image data, empty chunk between", PngBuilder()
                                                    .chunk("IHDR", gray)
                                                    .chunk("IDAT", split_rows)
                                                    .chunk("IDAT", {})
                                                    .chunk("IDAT", tail)
                                                    .bytes},
      {"damage after the image data",
       PngBuilder().chunk("IHDR", gray).chunk("IDAT", rows).chunk("XXXX", {}, true).bytes},
      // A colour key that is damaged or the wrong size is dropped, not applied.
      {"tRNS crc",
       PngBuilder().chunk("IHDR", gray).chunk("tRNS", {0, 10}, true).chunk("IDAT", rows).bytes},
      {"tRNS size",
       PngBuilder().chunk("IHDR", gray).chunk("tRNS", {0, 10, 0}).chunk("IDAT", rows).bytes},
      {"tRNS after the image data",
       PngBuilder().chunk("IHDR", gray).chunk("IDAT", rows).chunk("tRNS", {0, 10}).bytes},
  };
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    auto result = decode(file);
    ASSERT_TRUE(result.ok()) << result.error().text;
    // The tRNS cases name gray 10, which is in the image. Had the key been applied, the layout
    // would be La8 and not L8.
    EXPECT_EQ(result->layout, ColorType::L8);
    EXPECT_EQ(sample_bytes(*result), kGrayPixels);
  }
}

// The key's low byte is 10, so the second pixel gets alpha 0 and the others 255. One keyed colour
// is enough to widen the whole image from L8 to La8, 8 bytes to 16.
TEST(PngDecode, ColourKeyAddsAlphaOnlyWhereItMatches) {
  const Bytes file = PngBuilder()
                         .chunk("IHDR", ihdr(4, 2, 8, 0))
                         .chunk("tRNS", {0xAB, 10})  // bits above the depth are ignored
                         .chunk("IDAT", zlib(kGrayRows))
                         .bytes;
  auto result = decode(file);
  ASSERT_TRUE(result.ok()) << result.error().text;
  EXPECT_EQ(result->layout, ColorType::La8);
  EXPECT_EQ(sample_bytes(*result),
            Bytes({0, 255, 10, 0, 20, 255, 30, 255, 5, 255, 6, 255, 7, 255, 8, 255}));
}

// ---- Memory limit ----------------------------------------------------------------

struct Oversized {
  const char* name;
  uint32_t width, height;
  uint8_t depth, color;
  // Adds a tRNS chunk, which gives the decoded image an alpha channel and so more bytes per pixel.
  bool transparency;
  bool interlaced = false;
};

TEST(PngLimits, RefusesOversizedImagesBeforeAllocating) {
  // The limit is 512 MiB, 536870912 bytes, and it is the decoded size that counts. The 1-bit gray
  // row packs into about 34 MB, but as gray with alpha it needs 268435457 × 2 = 536870914 bytes.
  // The palette row needs 134217729 × 4 = 536870916. In the second case the product is near 2^65,
  // so a plain 64-bit multiplication would wrap to a small number.
  const std::vector<Oversized> cases = {
      {"65535 x 65535 RGBA16", 65535, 65535, 16, 6, false},
      {"size overflows 64 bits", 0x7FFFFFFF, 0x7FFFFFFF, 16, 6, false},
      {"one byte over 512 MiB", 536870913, 1, 8, 0, false},
      {"one byte over when interlaced", 536870913, 1, 8, 0, false, true},
      {"colour key doubles 1-bit gray", 268435457, 1, 1, 0, true},
      {"palette expands to RGBA", 134217729, 1, 1, 3, true},
  };
  for (const Oversized& c : cases) {
    SCOPED_TRACE(c.name);
    PngBuilder b;
    b.chunk("IHDR", ihdr(c.width, c.height, c.depth, c.color, c.interlaced));
    if (c.color == 3) b.chunk("PLTE", {0, 0, 0, 9, 9, 9});
    // A palette image takes one alpha byte per entry, a gray one a single 16-bit key.
    if (c.transparency) b.chunk("tRNS", c.color == 3 ? Bytes{0} : Bytes{0, 0});
    // Two bytes of image data are far too few for these sizes, so the limit has to be reported
    // before the stream's length is looked at.
    b.chunk("IDAT", zlib({0, 0})).chunk("IEND", {});
    codec::testing::expect_over_memory_limit(codec::decode_png, b.bytes);
  }
}

TEST(PngLimits, CountsWorkingBuffersAgainstTheAllowance) {
  // 8 bytes of pixels, 10 bytes inflated: the filter bytes need room too.
  codec::testing::expect_allowance_needed(codec::decode_png, gray_png(), 10);
}

// ---- Generated files, compared with libpng ---------------------------------------------

struct Format {
  // A libpng PNG_COLOR_TYPE_* value, which is also the number stored in IHDR.
  int color_type;
  int depth;
};

// Builds an image of random samples for libpng to write. The draws from `rng` happen in a set
// order, so adding or moving one changes the images that follow.
testing::ImageToWrite random_image(Format f, bool interlaced, int filters, bool transparency,
                                   std::mt19937& rng) {
  testing::ImageToWrite s;
  // 13 and 11 aren't multiples of 8, so low-depth rows end in a partly used byte and the interlace
  // passes differ in size.
  s.width = 13;
  s.height = 11;
  s.bit_depth = f.depth;
  s.color_type = f.color_type;
  s.interlaced = interlaced;
  s.filters = filters;
  const int channels = f.color_type == PNG_COLOR_TYPE_RGB          ? 3
                       : f.color_type == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                       : f.color_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                   : 1;
  // Rounded up to whole bytes: 13 pixels of 2 bits are 26 bits, (26 + 7) / 8 = 4 bytes; 16-bit RGB
  // gives 13 × 3 × 2 = 78.
  const size_t stride = (size_t(s.width) * channels * f.depth + 7) / 8;
  s.rows.resize(stride * s.height);
  for (auto& b : s.rows) b = uint8_t(rng());
  if (f.color_type == PNG_COLOR_TYPE_PALETTE) {
    // One entry for each value the depth can hold, so a random index can't point past the palette.
    s.palette.resize(size_t(1) << f.depth);
    for (auto& e : s.palette) e = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
    // Covers a little over half the entries, 129 of 256 for example; those without an alpha value
    // are opaque. At depth 1 both entries are covered. The random alpha is drawn once and shared.
    if (transparency) s.palette_alpha.assign(s.palette.size() / 2 + 1, uint8_t(rng()));
  } else if (transparency) {
    // Key the first pixel's colour, so that some pixels match.
    const unsigned bytes = f.depth == 16 ? 2 : 1;
    // Reads sample `i` of the first pixel. Below 8 bits there is a single channel, held in the top
    // bits of the first byte: at depth 2 the shift is 6. 16-bit samples are stored high byte
    // first.
    auto sample = [&](int i) -> uint16_t {
      if (f.depth < 8) return s.rows[0] >> (8 - f.depth);
      return bytes == 2 ? uint16_t(s.rows[2 * i] << 8 | s.rows[2 * i + 1]) : s.rows[i];
    };
    png_color_16 key{};
    key.gray = sample(0);
    // The fields of png_color_16 are index, red, green, blue and gray, in that order.
    if (channels == 3) key = {0, sample(0), sample(1), sample(2), 0};
    s.key = key;
    // `stride / s.width` is the bytes per pixel, 78 / 13 = 6 for 16-bit RGB, so the keyed pixel
    // also opens the second row. Below 8 bits it is 0 and nothing is copied; the first pixel still
    // matches.
    std::copy_n(s.rows.begin(), stride / s.width, s.rows.begin() + stride);  // and one more
  }
  return s;
}

TEST(PngDecode, MatchesLibpngOnEveryFormatFilterAndInterlace) {
  // These 15 pairs are the combinations of colour type and depth that PNG allows. With 6 filter
  // choices, both interlace settings and tRNS where it applies, they give 312 files.
  const std::vector<Format> formats = {
      {PNG_COLOR_TYPE_GRAY, 1},        {PNG_COLOR_TYPE_GRAY, 2},
      {PNG_COLOR_TYPE_GRAY, 4},        {PNG_COLOR_TYPE_GRAY, 8},
      {PNG_COLOR_TYPE_GRAY, 16},       {PNG_COLOR_TYPE_RGB, 8},
      {PNG_COLOR_TYPE_RGB, 16},        {PNG_COLOR_TYPE_PALETTE, 1},
      {PNG_COLOR_TYPE_PALETTE, 2},     {PNG_COLOR_TYPE_PALETTE, 4},
      {PNG_COLOR_TYPE_PALETTE, 8},     {PNG_COLOR_TYPE_GRAY_ALPHA, 8},
      {PNG_COLOR_TYPE_GRAY_ALPHA, 16}, {PNG_COLOR_TYPE_RGB_ALPHA, 8},
      {PNG_COLOR_TYPE_RGB_ALPHA, 16},
  };
  const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB,   PNG_FILTER_UP,
                         PNG_FILTER_AVG,  PNG_FILTER_PAETH, PNG_ALL_FILTERS};
  std::mt19937 rng(7);
  for (const Format& f : formats) {
    // PNG forbids tRNS in the colour types that already have an alpha channel.
    const bool keyable = !(f.color_type & PNG_COLOR_MASK_ALPHA);
    for (bool interlaced : {false, true}) {
      for (int filter : filters) {
        for (bool transparency : {false, true}) {
          if (transparency && !keyable) continue;
          std::ostringstream name;
          name << "color " << f.color_type << " depth " << f.depth << " interlaced " << interlaced
               << " filter " << filter << " tRNS " << transparency;
          SCOPED_TRACE(name.str());
          const auto file =
              testing::libpng_encode(random_image(f, interlaced, filter, transparency, rng));
          ASSERT_TRUE(file.has_value());
          const auto ref = libpng_decode(*file);
          ASSERT_TRUE(ref.has_value());
          auto ours = decode(*file);
          ASSERT_TRUE(ours.ok()) << ours.error().text;
          // Both decoders read the same encoded bytes, so the random source image itself is not
          // consulted.
          expect_same_as_libpng(*ours, *ref);
        }
      }
    }
  }
}

TEST(PngReader, RawFrameKeepsTheStoredSamples) {
  // 2-bit palette indices, interlaced: the frame holds packed indices, not colours.
  std::mt19937 rng(3);
  testing::ImageToWrite image =
      random_image({PNG_COLOR_TYPE_PALETTE, 2}, true, PNG_ALL_FILTERS, false, rng);
  const auto file = testing::libpng_encode(image);
  ASSERT_TRUE(file.has_value());
  auto info = codec::png::read_png_info(*file);
  ASSERT_TRUE(info.ok()) << info.error().text;
  EXPECT_EQ(info->header.width, 13u);
  EXPECT_EQ(info->header.color, codec::png::ColorKind::Palette);
  EXPECT_TRUE(info->header.interlaced);
  // Four entries of three bytes, as 2-bit indices need.
  EXPECT_EQ(info->palette.size(), 4u * 3);
  // The stream must be spread over more than one IDAT chunk, so the frame check below also covers
  // joining them.
  EXPECT_GT(info->image_data_chunks, 1u);
  codec::Limits limits;
  auto frame = codec::png::decode_raw_frame(*info, limits);
  ASSERT_TRUE(frame.ok()) << frame.error().text;
  ASSERT_EQ(frame->row_bytes, 4u);
  // The padding bits of each row's last byte are not image data.
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      // Twelve of the 13 pixels fill three bytes. The last one sits in the top two bits of the
      // fourth, hence the mask 0xC0. The frame's rows are compared with the full image's rows, so
      // the interlace passes must already be merged.
      const uint8_t mask = x == 3 ? 0xC0 : 0xFF;
      EXPECT_EQ(frame->rows[y * 4 + x] & mask, image.rows[y * 4 + x] & mask) << y << "," << x;
    }
  }
}

// ---- The shared corpus ------------------------------------------------------------------

std::vector<CorpusEntry> png_manifest_rows() {
  std::vector<CorpusEntry> rows;
  for (CorpusEntry& row : test::manifest_rows()) {
    if (row.format == "png") rows.push_back(std::move(row));
  }
  return rows;
}

TEST(PngCorpus, DecodesAsTheManifestExpectsAndAsLibpngDoes) {
  SKIP_WITHOUT_CORPUS();
  const auto rows = png_manifest_rows();
  // Guards against a manifest that loads almost empty, which would let the loop pass with little
  // checked.
  ASSERT_GT(rows.size(), 100u);
  int compared = 0;
  for (const CorpusEntry& row : rows) {
    SCOPED_TRACE(row.path);
    const Bytes file = read_file(corpus_dir() / row.path);
    ASSERT_FALSE(file.empty());
    auto ours = decode(file);
    // A row that expects neither "ok" nor "error" isn't judged on its outcome, but it is still
    // compared with libpng when both decode it.
    if (row.expect == "ok") {
      ASSERT_TRUE(ours.ok()) << ours.error().text;
      // The size field starts with WIDTHxHEIGHT, and what follows the first space is ignored. With
      // no space, `find` returns npos and the whole field is used.
      EXPECT_EQ(std::to_string(ours->width) + "x" + std::to_string(ours->height),
                row.size.substr(0, row.size.find(' ')));
    } else if (row.expect == "error") {
      ASSERT_FALSE(ours.ok());
      // `rfind` with position 0 can match at the start alone, so it acts as a prefix test.
      EXPECT_EQ(ours.error().text.rfind(kPngError, 0), 0u) << ours.error().text;
    }
    const auto ref = libpng_decode(file);
    if (ours.ok() && ref) {
      expect_same_as_libpng(*ours, *ref);
      ++compared;
    }
  }
  // Files that either decoder refuses are skipped above; this floor keeps the comparison from
  // quietly covering too few.
  EXPECT_GT(compared, 150);
}

TEST(PngCorpus, TruncatedCopiesFailCleanly) {
  SKIP_WITHOUT_CORPUS();
  const char* files[] = {"png/pngsuite/basn6a08.png", "png/pngsuite/basi0g01.png",
                         "png/pngsuite/basi3p04.png", "png/pngsuite/basn0g16.png",
                         "png/photo/kodim23.png"};
  for (const char* path : files) {
    const Bytes whole = read_file(corpus_dir() / path);
    auto info = codec::png::read_png_info(whole);
    ASSERT_TRUE(info.ok()) << path;
    // `image_data` is a view into `whole`, so subtracting the buffer's start turns its ends into
    // file offsets. `whole` must therefore outlive `info`.
    const size_t image_end =
        size_t(info->image_data.data() + info->image_data.size() - whole.data());
    const size_t image_start = size_t(info->image_data.data() - whole.data());
    // 1 and 7 cut inside the signature, 8 falls right after it, 20 inside IHDR and 33 right after
    // it. The rest run from the start of the image data to one byte before its end, where the
    // stream is still incomplete.
    const size_t cuts[] = {1,
                           7,
                           8,
                           20,
                           33,
                           image_start,
                           image_start + 9,
                           (image_start + image_end) / 2,
                           image_end - 5,
                           image_end - 1};
    for (size_t cut : cuts) {
      SCOPED_TRACE(std::string(path) + " cut at " + std::to_string(cut));
      // An exact-size heap copy, so that a read past the end is caught by the sanitizers.
      const Bytes part(whole.begin(), whole.begin() + cut);
      auto result = decode(part);
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().text.rfind(kPngError, 0), 0u) << result.error().text;
    }
    // Cut anywhere after the image data, the pixels are all there.
    auto full = decode(whole);
    ASSERT_TRUE(full.ok());
    // Tries each length from the end of the image data up to one byte short of the file. Neither
    // the closing chunks nor a partial one may affect the result.
    for (size_t cut = image_end; cut < whole.size(); ++cut) {
      auto result = decode(Bytes(whole.begin(), whole.begin() + cut));
      ASSERT_TRUE(result.ok()) << path << " cut at " << cut;
      EXPECT_TRUE(sample_bytes(*result) == sample_bytes(*full));
    }
  }
}

}  // namespace
}  // namespace imgbind
