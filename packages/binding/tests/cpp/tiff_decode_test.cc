/*
 * Decodes TIFF files with decode_tiff and compares sample layout, sample values and error texts.
 * The input is either corpus files, whose tests are skipped when the corpus is absent, or files
 * made here: a TiffRecipe and a list of samples go through to_bytes and block_of into write_tiff,
 * which returns the finished file's bytes. tiff::read_rgba, built on libtiff's own RGBA
 * conversion, is the reference for the native path and gets a test of its own for straight alpha.
 * The last test sets file dimensions against the memory allowance.
 */
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <vector>

#include "codec/decoders.h"
#include "codec/tiff/tiff_rgba.h"
#include "codec/tiff/tiff_source.h"
#include "codec_test_support.h"

namespace imgbind::codec {
namespace {

using test::corpus_file;
using testing::decode_with;

// The exif folder is included because it may hold TIFF files too; the extension filter leaves its
// other formats out.
std::vector<test::CorpusEntry> tiff_entries() {
  return test::corpus_entries({"tiff/", "exif/"}, {".tif", ".tiff"});
}

TEST(TiffDecode, CorpusHonoursManifest) {
  SKIP_WITHOUT_CORPUS();
  testing::VerdictChecks checks;
  checks.silent = true;
  checks.is_expected_error = testing::error_starting_with("Format error decoding Tiff: ");
  testing::expect_manifest_verdicts(tiff_entries(), decode_tiff, checks);
}

TEST(TiffDecode, TruncatedCorpusFilesFailCleanly) {
  SKIP_WITHOUT_CORPUS();
  ::testing::internal::CaptureStderr();
  // A shortened file may still decode, so success is accepted and just the failures are checked
  // for their prefix.
  testing::for_each_truncation(tiff_entries(), decode_tiff, 256 * 1024, [](auto&, auto& result) {
    if (!result.ok()) {
      EXPECT_EQ(result.error().text.rfind("Format error decoding Tiff", 0), 0u);
    }
  });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(TiffDecode, CorpusFilesKeepTheirNativeLayouts) {
  SKIP_WITHOUT_CORPUS();
  // The depth and channels of the file are kept where a layout for them exists. Palette and YCbCr
  // files come out as Rgba8 instead, even though neither stores alpha.
  const std::vector<std::pair<const char*, ColorType>> cases = {
      {"tiff/16bit/16bit.MM.deflate.tif", ColorType::L16},
      {"tiff/16bit/tiff_16bit_RGBa.tiff", ColorType::Rgba16},
      {"tiff/libtiff/rgb-3c-16b.tiff", ColorType::Rgb16},
      {"tiff/libtiff/minisblack-2c-8b-alpha.tiff", ColorType::La8},
      {"tiff/misc/tiff_strip_planar_lzw.tiff", ColorType::Rgb8},
      {"tiff/libtiff/palette-1c-8b.tiff", ColorType::Rgba8},
      {"tiff/jpeg/tiff_strip_ycbcr_jpeg_2x2_sampling.tif", ColorType::Rgba8},
  };
  for (const auto& [path, layout] : cases) {
    SCOPED_TRACE(path);
    auto result = decode_with(decode_tiff, corpus_file(path));
    ASSERT_TRUE(result.ok()) << result.error().text;
    EXPECT_EQ(result->layout, layout);
  }
}

// libtiff's own RGBA reader is the reference for the strip, tile and plane handling of
// the native path on real compressed files.
TEST(TiffDecode, NativePathAgreesWithLibtiffsRgbaReader) {
  SKIP_WITHOUT_CORPUS();
  for (const char* path :
       {"tiff/libtiff/rgb-3c-8b.tiff", "tiff/libtiff/minisblack-1c-8b.tiff",
        "tiff/libtiff/minisblack-2c-8b-alpha.tiff", "tiff/misc/hopper_lzw.tif",
        "tiff/misc/tiff_strip_planar_lzw.tiff", "tiff/libtiff/deflate-last-strip-extra-data.tiff",
        "tiff/libtiff/quad-lzw-compat.tiff"}) {
    SCOPED_TRACE(path);
    const auto bytes = corpus_file(path);
    auto native = decode_with(decode_tiff, bytes);
    ASSERT_TRUE(native.ok()) << native.error().text;
    // The bytes are opened a second time for the reference reader. source is declared before tif
    // and is therefore destroyed after it, so the open handle does not outlast its data.
    tiff::TiffSource source{bytes};
    auto tif = tiff::open_tiff(source, kMaxDecodeAlloc);
    ASSERT_TRUE(tif.ok());
    Limits limits;
    auto rgba = tiff::read_rgba(tif->get(), native->width, native->height, source, limits);
    ASSERT_TRUE(rgba.ok()) << rgba.error().text;

    // Both results must hold 8-bit samples, since std::get throws on another type; a 16-bit file
    // cannot join the list above.
    const auto& got = std::get<SampleVec<uint8_t>>(native->samples);
    const auto& want = std::get<SampleVec<uint8_t>>(rgba->samples);
    const unsigned channels = channel_count(native->layout);
    const bool gray = channels <= 2;
    size_t mismatches = 0;
    // The reference has four samples for each pixel whatever the file stores, so the native ones
    // are spread to match: gray stands for red, green and blue, and missing alpha counts as 255. A
    // La8 pixel {7, 200} has to equal {7, 7, 7, 200}.
    for (size_t i = 0; i < size_t{native->width} * native->height; ++i) {
      for (unsigned c = 0; c < 4; ++c) {
        const bool is_alpha = c == 3;
        const bool stored = is_alpha ? has_alpha(native->layout) : true;
        const uint8_t value = !stored    ? 255
                              : is_alpha ? got[i * channels + channels - 1]
                              : gray     ? got[i * channels]
                                         : got[i * channels + c];
        // Differences are counted and reported once, because an expectation per sample could print
        // many thousands of lines.
        mismatches += value != want[i * 4 + c];
      }
    }
    EXPECT_EQ(mismatches, 0u);
  }
}

// How a generated test file stores its samples.
struct TiffRecipe {
  // The defaults describe a 3 x 2 interleaved 8-bit RGB file, so a case names just what differs.
  // Designated initialisers must follow the order of declaration, so moving a field here breaks
  // the cases below.
  uint32_t width = 3, height = 2;
  uint16_t photometric = PHOTOMETRIC_RGB;
  uint16_t spp = 3;
  uint16_t bits = 8;
  uint16_t format = SAMPLEFORMAT_UINT;
  bool planar = false;
  std::array<uint16_t, 2> extra{};  // kinds of the samples beyond gray or RGB
  // TIFF requires tile sides to be multiples of 16.
  uint32_t tile = 0;                // tile side; strips of one row when 0
  uint16_t orientation = ORIENTATION_TOPLEFT;
};

// Interleaved samples, row by row, as the file's sample type.
std::vector<uint8_t> to_bytes(const TiffRecipe& recipe, const std::vector<double>& samples) {
  // The result is interleaved even for planar recipes; block_of separates the planes later.
  std::vector<uint8_t> out;
  if (recipe.bits < 8) {  // packed rows, most significant bits first
    const size_t per_row = size_t{recipe.width} * recipe.spp;
    for (size_t row = 0; row < recipe.height; ++row) {
      // The accumulator restarts with each row, so a row begins on a fresh byte and its last byte
      // is padded with zero bits. The 4-bit row {0, 1, 2} gives 0x01 and then 0x20. The depth has
      // to divide 8, or the count would step over the test for a full byte, and a sample must fit
      // its bits or it would spill into its neighbour.
      uint32_t acc = 0;
      int filled = 0;
      for (size_t i = 0; i < per_row; ++i) {
        acc = (acc << recipe.bits) | uint32_t(samples[row * per_row + i]);
        filled += recipe.bits;
        if (filled == 8) out.push_back(uint8_t(acc)), acc = 0, filled = 0;
      }
      if (filled > 0) out.push_back(uint8_t(acc << (8 - filled)));
    }
    return out;
  }
  for (double v : samples) {
    // One of the three branches fills the buffer, according to the depth. 32 bits means float
    // here, so such a recipe also has to set the floating-point sample format. Bytes are in the
    // machine's own order, which is what libtiff expects from a writer.
    uint8_t raw[4];
    if (recipe.bits == 8) raw[0] = uint8_t(v);
    if (recipe.bits == 16) {
      const uint16_t s = uint16_t(v);
      std::memcpy(raw, &s, 2);
    }
    if (recipe.bits == 32) {
      const float f = float(v);
      std::memcpy(raw, &f, 4);
    }
    out.insert(out.end(), raw, raw + recipe.bits / 8);
  }
  return out;
}

// Copies the block at (x, y) of plane `plane` (all samples for interleaved files) out of
// `data`, zero-padded to cols x rows.
std::vector<uint8_t> block_of(const TiffRecipe& recipe, const std::vector<uint8_t>& data,
                              uint32_t x0, uint32_t y0, uint32_t cols, uint32_t rows, int plane) {
  const size_t bytes = recipe.bits / 8;
  const size_t samples = recipe.planar ? 1 : recipe.spp;
  // Starting from zeros gives the padding: in the 20 x 18 case the tile at x = 16 receives columns
  // 16 to 19, and its other twelve columns stay zero.
  std::vector<uint8_t> out(cols * rows * samples * bytes, 0);
  for (uint32_t y = y0; y < std::min(y0 + rows, recipe.height); ++y) {
    for (uint32_t x = x0; x < std::min(x0 + cols, recipe.width); ++x) {
      for (size_t s = 0; s < samples; ++s) {
        // The source index counts in whole interleaved pixels of the image, the target index in
        // samples of the block. For plane 1 of a 3-wide RGB image, pixel (2, 1) is read from (1 *
        // 3 + 2) * 3 + 1 = 16; in the block for row 1 it lands at 2.
        const size_t from =
            ((size_t{y} * recipe.width + x) * recipe.spp + (recipe.planar ? plane : s));
        const size_t to = ((y - y0) * cols + (x - x0)) * samples + s;
        std::memcpy(&out[to * bytes], &data[from * bytes], bytes);
      }
    }
  }
  return out;
}

std::vector<uint8_t> write_tiff(const TiffRecipe& recipe, const std::vector<double>& samples) {
  // The process id and this counter keep names apart between test processes running at once and
  // between calls within one.
  static std::atomic<int> counter{0};
  const auto path =
      std::filesystem::temp_directory_path() /
      ("imgbind_tiff_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ".tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  // An empty result stands for failure, which GeneratedFilesDecodeToTheirLayouts checks before it
  // decodes.
  if (tif == nullptr) return {};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, recipe.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, recipe.height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, recipe.bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, recipe.spp);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, recipe.format);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, recipe.photometric);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, recipe.orientation);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG,
               recipe.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  // Samples beyond the colour channels have to be declared as extra samples with a kind. The
  // recipe has room for two, so RGB goes up to five samples and gray up to three.
  const int colour = recipe.photometric == PHOTOMETRIC_RGB ? 3 : 1;
  if (recipe.spp > colour) {
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(recipe.spp - colour), recipe.extra.data());
  }
  const std::vector<uint8_t> data = to_bytes(recipe, samples);
  const int planes = recipe.planar ? recipe.spp : 1;
  // The packed rows go out as one strip without passing through block_of, which copies whole
  // bytes. This branch looks at neither planar nor tile, so a recipe below 8 bits has to be
  // interleaved and in strips.
  if (recipe.bits < 8) {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, recipe.height);
    TIFFWriteEncodedStrip(tif, 0, const_cast<uint8_t*>(data.data()), tmsize_t(data.size()));
  } else if (recipe.tile > 0) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, recipe.tile);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, recipe.tile);
    for (int p = 0; p < planes; ++p) {
      // Tiles at the right and bottom edges keep their full size; block_of pads the part outside
      // the image.
      for (uint32_t y = 0; y < recipe.height; y += recipe.tile) {
        for (uint32_t x = 0; x < recipe.width; x += recipe.tile) {
          auto block = block_of(recipe, data, x, y, recipe.tile, recipe.tile, p);
          TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, x, y, 0, uint16_t(p)), block.data(),
                               tmsize_t(block.size()));
        }
      }
    }
  } else {
    // One row per strip makes even a tiny image span several strips. With separate planes the
    // strips run plane after plane: in a 3 x 2 image, row 0 of plane 1 is strip 2.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
    for (int p = 0; p < planes; ++p) {
      for (uint32_t y = 0; y < recipe.height; ++y) {
        auto row = block_of(recipe, data, 0, y, recipe.width, 1, p);
        TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, y, uint16_t(p)), row.data(),
                              tmsize_t(row.size()));
      }
    }
  }
  // Closing writes the directory and flushes the data, so it has to come before the file is read
  // back.
  TIFFClose(tif);
  auto bytes = test::read_file(path);
  std::filesystem::remove(path);
  return bytes;
}

// A double holds 8-bit, 16-bit and float samples exactly, so one comparison without tolerance
// serves all the layouts tested here.
std::vector<double> samples_of(DecodedImage& image) {
  return std::visit([](const auto& v) { return std::vector<double>(v.begin(), v.end()); },
                    image.samples);
}

// stored is interleaved whatever the recipe says about planes or tiles; decoded is what
// decode_tiff must return, in the order of the expected layout.
struct GeneratedCase {
  const char* name;
  TiffRecipe recipe;
  std::vector<double> stored;
  ColorType layout;
  std::vector<double> decoded;
};

// 20 x 18 RGBA in 16 x 16 tiles: four tiles, three of them cut by the image edge.
GeneratedCase tiled_case() {
  GeneratedCase c{"16-bit RGBA tiles", {}, {}, ColorType::Rgba16, {}};
  c.recipe.width = 20;
  c.recipe.height = 18;
  c.recipe.spp = 4;
  c.recipe.bits = 16;
  c.recipe.extra = {EXTRASAMPLE_UNASSALPHA};
  c.recipe.tile = 16;
  // The product wraps at 32 bits and the shift leaves a value from 0 to 65535, starting 0, 40503,
  // 15470. Neighbours differ widely, so a misplaced tile or row changes the result.
  for (uint32_t i = 0; i < 20 * 18 * 4; ++i) c.stored.push_back((i * 2654435761u) >> 16);
  c.decoded = c.stored;
  return c;
}

std::vector<GeneratedCase> generated_cases() {
  const std::vector<double> rgb8 = {1,   2,   3,   40,  50,  60,  70,  80,  90,
                                    100, 110, 120, 200, 210, 220, 253, 254, 255};
  const std::vector<double> rgba8 = {1,   2,   3,   4,   40,  50,  60,  70,  80,  90,  100, 110,
                                     120, 130, 140, 150, 200, 210, 220, 230, 252, 253, 254, 255};
  std::vector<double> floats;
  // The values run from -2.0 to 6.625 in multiples of 1/8, which a float holds exactly. Some are
  // negative and some above 1, so clamping or rescaling would show.
  for (int i = 0; i < 24; ++i) floats.push_back(i * 0.375 - 2.0);
  std::vector<GeneratedCase> cases;
  cases.push_back({"float RGB",
                   {.spp = 3, .bits = 32, .format = SAMPLEFORMAT_IEEEFP},
                   {floats.begin(), floats.begin() + 18},
                   ColorType::Rgb32F,
                   {floats.begin(), floats.begin() + 18}});
  cases.push_back({"float RGBA in planes",
                   {.spp = 4,
                    .bits = 32,
                    .format = SAMPLEFORMAT_IEEEFP,
                    .planar = true,
                    .extra = {EXTRASAMPLE_UNASSALPHA}},
                   floats,
                   ColorType::Rgba32F,
                   floats});
  cases.push_back(tiled_case());
  cases.push_back({"8-bit RGB in planes", {.planar = true}, rgb8, ColorType::Rgb8, rgb8});
  // The fifth sample of each pixel, 9, has to vanish, while the fourth is kept as alpha.
  cases.push_back({"RGB with alpha and an unused extra sample",
                   {.spp = 5, .extra = {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_UNSPECIFIED}},
                   {1,   2,   3,   4,   9, 40,  50,  60,  70,  9, 80,  90,  100, 110, 9,
                    120, 130, 140, 150, 9, 200, 210, 220, 230, 9, 252, 253, 254, 255, 9},
                   ColorType::Rgba8,
                   rgba8});
  // Zero means white in this kind of file, so the decoder inverts: 10 becomes 255 - 10 = 245.
  cases.push_back({"8-bit min-is-white",
                   {.photometric = PHOTOMETRIC_MINISWHITE, .spp = 1},
                   {0, 10, 255, 128, 1, 200},
                   ColorType::L8,
                   {255, 245, 0, 127, 254, 55}});
  // Colour is divided by alpha to make it straight: 16384 * 65535 / 32768 is 32767.5 and rounds to
  // 32768. Zero alpha gives zero, with no division by it.
  cases.push_back({"16-bit gray with premultiplied alpha",
                   {.photometric = PHOTOMETRIC_MINISBLACK,
                    .spp = 2,
                    .bits = 16,
                    .extra = {EXTRASAMPLE_ASSOCALPHA}},
                   {65535, 65535, 16384, 32768, 0, 0, 1000, 65535, 30000, 60000, 5, 10},
                   ColorType::La16,
                   {65535, 65535, 32768, 32768, 0, 0, 1000, 65535, 32768, 60000, 32768, 10}});
  // Through libtiff's RGBA reader: 4-bit gray, once stored bottom-up. Rows stay as stored.
  for (uint16_t orientation : {ORIENTATION_TOPLEFT, ORIENTATION_BOTLEFT}) {
    // A 4-bit value is widened by 17, so 13 becomes 221 and 15 becomes 255. Both orientations
    // expect the same output, because the stored row order is not changed.
    cases.push_back(
        {"4-bit gray",
         {.photometric = PHOTOMETRIC_MINISBLACK, .spp = 1, .bits = 4, .orientation = orientation},
         {0, 1, 2, 13, 14, 15},
         ColorType::Rgba8,
         {0,   0,   0,   255, 17,  17,  17,  255, 34,  34,  34,  255,
          221, 221, 221, 255, 238, 238, 238, 255, 255, 255, 255, 255}});
  }
  return cases;
}

TEST(TiffDecode, GeneratedFilesDecodeToTheirLayouts) {
  for (const auto& c : generated_cases()) {
    SCOPED_TRACE(std::string(c.name) + " orientation " + std::to_string(c.recipe.orientation));
    const auto bytes = write_tiff(c.recipe, c.stored);
    ASSERT_FALSE(bytes.empty());
    auto result = decode_with(decode_tiff, bytes);
    ASSERT_TRUE(result.ok()) << result.error().text;
    EXPECT_EQ(result->width, c.recipe.width);
    EXPECT_EQ(result->height, c.recipe.height);
    // The samples mean nothing in another layout, so a wrong one ends the test here.
    ASSERT_EQ(result->layout, c.layout);
    EXPECT_EQ(samples_of(*result), c.decoded);
  }
}

// libtiff's RGBA reader hands out premultiplied colour for both kinds of alpha; the
// fallback has to give straight alpha like the native path.
TEST(TiffDecode, RgbaFallbackGivesStraightAlpha) {
  // The two lists are the same six pixels before and after multiplication by alpha, including one
  // with alpha zero.
  const std::vector<double> straight = {200, 100, 50,  128, 255, 0,  10, 255, 0, 0, 0, 0,
                                        90,  180, 240, 200, 16,  32, 64, 160, 1, 2, 3, 250};
  const std::vector<double> premultiplied = {100, 50,  25,  128, 255, 0,  10, 255, 0, 0, 0, 0,
                                             71,  141, 188, 200, 10,  20, 40, 160, 1, 2, 3, 250};
  for (uint16_t kind : {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_ASSOCALPHA}) {
    SCOPED_TRACE(kind == EXTRASAMPLE_ASSOCALPHA ? "associated" : "unassociated");
    const bool assoc = kind == EXTRASAMPLE_ASSOCALPHA;
    // The file stores the form its alpha kind promises, so both runs should end at about the same
    // straight colours.
    const auto bytes = write_tiff({.spp = 4, .extra = {kind}}, assoc ? premultiplied : straight);
    tiff::TiffSource source{bytes};
    auto tif = tiff::open_tiff(source, kMaxDecodeAlloc);
    ASSERT_TRUE(tif.ok()) << tif.error().text;
    Limits limits;
    auto result = tiff::read_rgba(tif->get(), 3, 2, source, limits);
    ASSERT_TRUE(result.ok()) << result.error().text;
    const auto got = samples_of(*result);
    // Eight-bit premultiplying loses precision, hence the tolerance of 1: 200 at alpha 128 is
    // stored as 100, and 100 * 255 / 128 gives 199. Likewise 71 at alpha 200 gives 91 where the
    // original was 90.
    const std::vector<double>& want =
        assoc ? std::vector<double>{199, 100, 50,  128, 255, 0,  10, 255, 0, 0, 0, 0,
                                    91,  180, 240, 200, 16,  32, 64, 160, 1, 2, 3, 250}
              : straight;
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1) << "sample " << i;
  }
}

// A gray header of the given size whose single strip holds nothing.
std::vector<uint8_t> bare_header(uint32_t width, uint32_t height) {
  // The file is built by hand so that it can claim a huge size without any pixel data. "II"
  // announces little-endian order, which put has to follow.
  std::vector<uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const std::vector<std::array<uint32_t, 3>> entries = {
      {256, 4, width}, {257, 4, height}, {258, 3, 8},      {259, 3, 1}, {262, 3, 1},
      {273, 4, 8},     {277, 3, 1},      {278, 4, height}, {279, 4, 0}};
  // Writes the low n bytes, lowest first: put(9, 2) appends 9 and then 0. Because of that order a
  // 16-bit value written with four bytes still sits in the first two, so both field types can
  // share the loop below.
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  put(uint32_t(entries.size()), 2);
  for (const auto& [tag, type, value] : entries) {
    put(tag, 2);
    put(type, 2);
    put(1, 4);
    put(value, 4);
  }
  // A zero offset says that no further directory follows.
  put(0, 4);
  return out;
}

TEST(TiffDecode, SizesAreCheckedAgainstTheAllowance) {
  Limits limits;
  // 100000 x 100000 gray pixels need 10^10 bytes. The strip is empty, so the expected text also
  // shows that the size is refused before missing data is noticed.
  auto huge = decode_tiff(bare_header(100000, 100000), limits);
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error().text, "Memory limit exceeded");

  // Placed after the generated header, so that the first check runs without a corpus too.
  SKIP_WITHOUT_CORPUS();
  const auto rgb = corpus_file("tiff/libtiff/rgb-3c-8b.tiff");  // 157x151, native path
  testing::expect_allowance_needed(decode_tiff, rgb, 157 * 151 * 3);

  // The RGBA reader's strip buffer counts as well as the raster.
  const auto palette = corpus_file("tiff/libtiff/palette-1c-8b.tiff");
  // 157 * 151 * 4 = 94828 bytes is exactly the RGBA raster, so the refusal can only come from
  // memory needed on top of it.
  Limits raster_only{157 * 151 * 4};
  auto no_room = decode_tiff(palette, raster_only);
  ASSERT_FALSE(no_room.ok());
  EXPECT_EQ(no_room.error().text, "Memory limit exceeded");
}

}  // namespace
}  // namespace imgbind::codec
