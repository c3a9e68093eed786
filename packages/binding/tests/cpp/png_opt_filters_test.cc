/*
 * Checks the row filters from three sides: how filter sets and public options are turned into
 * optimiser settings, whether filtered rows can be restored exactly, and whether whole files keep
 * their pixels under any filter choice. test_image feeds the direct round trip through
 * filter_image and unfilter_row. The last test goes through the full optimiser with an image
 * encoded by libpng.
 */
#include <random>

#include "codec/png/unfilter.h"
#include "png/lossless_png.h"
#include "png/optimise/filters.h"
#include "png_opt_test_support.h"

namespace imgbind::png::optimise::testing {
namespace {

// The first five must stay in this order with values 0 to 4, since those double as the PNG filter
// type bytes; the rest are strategies that pick a type for each row.
constexpr PngRowFilter kAll[] = {PngRowFilter::None,    PngRowFilter::Sub,     PngRowFilter::Up,
                                 PngRowFilter::Average, PngRowFilter::Paeth,   PngRowFilter::MinSum,
                                 PngRowFilter::Entropy, PngRowFilter::Bigrams, PngRowFilter::BigEnt,
                                 PngRowFilter::Brute};

std::vector<PngRowFilter> values(const RowFilterSet& set) { return {set.begin(), set.end()}; }

TEST(PngRowFilterSet, BuildersKeepFirstPlacesAndDropRepeats) {
  using F = PngRowFilter;
  EXPECT_EQ(values(default_row_filter_set()),
            (std::vector<F>{F::None, F::Sub, F::Up, F::Average, F::Paeth}));
  const std::vector<F> given = {F::Paeth, F::None, F::Paeth};
  EXPECT_EQ(values(collect_row_filter_set(given)), (std::vector<F>{F::Paeth, F::None}));
  EXPECT_TRUE(collect_row_filter_set({}).empty());
}

TEST(PngLosslessOptions, MapOntoTheOptimiserSettings) {
  using Mode = ChunkStripping::Mode;
  // Leaving strip out is a third state: absent gives Safe, true gives All and false gives None.
  const PngOptimiserOptions absent = optimiser_options_for({});
  EXPECT_FALSE(absent.fix_errors);
  EXPECT_FALSE(absent.force);
  EXPECT_TRUE(absent.bit_depth_reduction && absent.color_type_reduction &&
              absent.palette_reduction && absent.grayscale_reduction && absent.idat_recoding);
  EXPECT_EQ(absent.strip.mode, Mode::Safe);
  EXPECT_EQ(values(absent.filters), values(default_row_filter_set()));
  EXPECT_TRUE(absent.fast_evaluation);
  EXPECT_EQ(absent.deflate_level, 11);
  EXPECT_FALSE(absent.timeout);

  for (bool v : {false, true}) {
    SCOPED_TRACE(v);
    PNGLosslessOptions in;
    in.fix_errors = in.force = in.bit_depth_reduction = in.color_type_reduction =
        in.palette_reduction = in.grayscale_reduction = in.idat_recoding = in.strip = v;
    // A list that is present but empty stays empty; only an absent one falls back to the default
    // set.
    in.filter = std::vector<PngRowFilter>{};
    const PngOptimiserOptions o = optimiser_options_for(in);
    EXPECT_EQ(o.fix_errors, v);
    EXPECT_EQ(o.force, v);
    EXPECT_EQ(o.bit_depth_reduction, v);
    EXPECT_EQ(o.color_type_reduction, v);
    EXPECT_EQ(o.palette_reduction, v);
    EXPECT_EQ(o.grayscale_reduction, v);
    EXPECT_EQ(o.idat_recoding, v);
    EXPECT_EQ(o.strip.mode, v ? Mode::All : Mode::None);
    EXPECT_TRUE(o.filters.empty());
  }
}

// Noise with smooth stretches, so that every filter wins somewhere.
Image test_image(ColorKind color, uint8_t depth, uint32_t width, uint32_t height) {
  Image image = make_image(width, height, color, depth).value();
  std::mt19937 g(7);
  for (uint64_t i = 0; i < image.rows.size(); ++i) {
    // Of every 51 bytes the first 17 are random and the other 34 climb in steps of 3. The fixed
    // seed makes each run use the same image.
    image.rows[i] = (i / 17) % 3 == 0 ? uint8_t(g()) : uint8_t(i * 3);
  }
  return image;
}

TEST(PngRowFilters, EveryStrategyUnfiltersToTheRows) {
  // The three shapes cover different strides: 3 bytes a pixel, less than a byte, and 8 bytes. The
  // 2-bit rows use 74 bits, so their tenth byte is partly padding, which must survive too.
  for (const Image& image :
       {test_image(ColorKind::Rgb, 8, 23, 9), test_image(ColorKind::Gray, 2, 37, 5),
        test_image(ColorKind::Rgba, 16, 5, 4)}) {
    const unsigned stride = codec::png::filter_stride(image.header);
    for (PngRowFilter f : kAll) {
      SCOPED_TRACE(int(f));
      SampleVec<uint8_t> filtered = filter_image(image, f).value();
      ASSERT_EQ(filtered.size(), image.header.height * (image.row_bytes + 1));
      const uint8_t* prev = nullptr;
      for (uint32_t y = 0; y < image.header.height; ++y) {
        uint8_t* row = filtered.data() + y * (image.row_bytes + 1);
        if (int(f) < 5) {
          EXPECT_EQ(row[0], int(f));
        }
        // Rows are restored in place from the top down, because Up, Average and Paeth predict from
        // the restored row above. The first row has none, so prev starts as null.
        ASSERT_TRUE(codec::png::unfilter_row(row[0], row + 1, prev, image.row_bytes, stride));
        ASSERT_TRUE(std::equal(row + 1, row + 1 + image.row_bytes, image.row(y)));
        prev = row + 1;
      }
    }
  }
}

TEST(PngRowFilters, AnySetOrNoneGivesTheSamePixels) {
  imgbind::testing::ImageToWrite w;
  w.width = 40;
  w.height = 12;
  w.color_type = PNG_COLOR_TYPE_RGB;
  std::mt19937 g(3);
  for (uint32_t i = 0; i < 40 * 12 * 3; ++i) w.rows.push_back(uint8_t(i % 7 ? i : g()));
  const Bytes input = imgbind::testing::libpng_encode(w).value();
  // The empty set is a valid choice and must still give a correct file.
  std::vector<RowFilterSet> sets = {{}, {PngRowFilter::Brute, PngRowFilter::BigEnt}};
  for (PngRowFilter f : kAll) sets.push_back({f});
  for (const RowFilterSet& set : sets) {
    PngOptimiserOptions o = default_options();
    o.filters = set;
    // Some filters may lose to the input on size; force makes sure their output is what gets
    // compared.
    o.force = true;
    expect_same_pixels(input, optimise_ok(input, o));
  }
}

}  // namespace
}  // namespace imgbind::png::optimise::testing
