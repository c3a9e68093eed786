#include <gtest/gtest.h>

#include <vector>

#include "png/quantise/quantizer.h"
#include "png_quant_support.h"

// The OpenMP runtime that the quantiser library brings, when it has one.
extern "C" {
__attribute__((weak)) int omp_get_max_threads();
__attribute__((weak)) void omp_set_num_threads(int);
}

namespace imgbind::png {
namespace {

using namespace testing;

// The quantiser picks its own team on the calling thread: what it finds must not depend
// on that team, and the thread keeps the setting it had.
TEST(QuantThreads, TheTeamChangesNoResultAndTheThreadKeepsItsSetting) {
  if (omp_get_max_threads == nullptr || omp_set_num_threads == nullptr) {
    GTEST_SKIP() << "the quantiser runs without OpenMP";
  }
  const int original = omp_get_max_threads();
  for (const uint32_t side : {64u, 1024u}) {  // one thread, then a team
    SCOPED_TRACE(side);
    const Bytes pixels = gradient_pixels(side, side);
    std::vector<quantise::PaletteImage> results;
    for (const int setting : {1, 6}) {
      omp_set_num_threads(setting);
      auto image = quantise::quantize_rgba(pixels, side, side, {});
      ASSERT_TRUE(image.ok());
      EXPECT_EQ(omp_get_max_threads(), setting);
      results.push_back(std::move(image.value()));
    }
    EXPECT_EQ(results[0].palette, results[1].palette);
    EXPECT_TRUE(results[0].indices == results[1].indices);
  }
  omp_set_num_threads(original);
}

}  // namespace
}  // namespace imgbind::png
