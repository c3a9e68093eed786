#include <gtest/gtest.h>

#include "corpus.h"
#include "png_opt_test_support.h"

namespace imgbind::png::optimise::testing {
namespace {

// Every readable file of the corpus: optimised with the defaults it is never larger and
// shows the same pixels; forced, the optimiser's own result passes its pixel check.
TEST(PngOptimiseCorpus, SamePixelsAndNeverLarger) {
  SKIP_WITHOUT_CORPUS();
  size_t optimised = 0, total_in = 0, total_out = 0;
  for (const auto& entry : imgbind::test::corpus_entries({"png/"}, {".png"})) {
    SCOPED_TRACE(entry.path);
    const Bytes input = imgbind::test::corpus_file(entry.path);
    if (!libpng_rgba16(input) || !ours_rgba16(input)) continue;  // damaged on purpose
    PngOptimiserOptions options = default_options();
    auto out = optimise_png_in_memory(input, options);
    if (!out.ok()) {
      ADD_FAILURE() << "refused: " << optimiser_error_text(out.error());
      continue;
    }
    EXPECT_LE(out->size(), input.size());
    expect_same_pixels(input, *out);
    total_in += input.size();
    total_out += out->size();

    options.force = true;
    auto forced = optimise_png(input, options);
    ASSERT_TRUE(forced.ok());
    EXPECT_FALSE(forced->pixels_differed) << "the pixel check refused the optimised file";
    expect_same_pixels(input, forced->bytes);
    ++optimised;
  }
  EXPECT_GT(optimised, 150u);
  EXPECT_LT(total_out, total_in);
}

// Damaged files fail with one of the optimiser's texts or come through intact; none
// crashes, whatever the cut.
TEST(PngOptimiseCorpus, DamagedAndTruncatedFilesFailCleanly) {
  SKIP_WITHOUT_CORPUS();
  for (const auto& entry : imgbind::test::corpus_entries({"png/"}, {".png"})) {
    SCOPED_TRACE(entry.path);
    const Bytes input = imgbind::test::corpus_file(entry.path);
    std::vector<Bytes> variants = {input};
    for (size_t cut : imgbind::test::truncation_points(input.size())) {
      variants.emplace_back(input.begin(), input.begin() + cut);
    }
    for (const Bytes& v : variants) {
      auto out = optimise_png_in_memory(v, default_options());
      if (out.ok()) {
        expect_same_pixels(v, *out);
      } else {
        EXPECT_FALSE(optimiser_error_text(out.error()).empty());
      }
    }
  }
}

}  // namespace
}  // namespace imgbind::png::optimise::testing
