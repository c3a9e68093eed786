/*
 * Tests the two lower layers of PNG coding, the row filters and the deflate wrapper. The Paeth
 * predictor is compared with a plain version for each possible input, and the encoder's filters
 * are undone by the decoder's `unfilter_row`, so the two sides check each other. The deflate test
 * compresses one buffer and then inflates it into outputs of different sizes, and once from a
 * damaged copy, to see which error comes back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "codec/deflate.h"
#include "codec/png/filter.h"
#include "codec/png/paeth.h"
#include "codec/png/unfilter.h"

namespace imgbind::codec {
namespace {

using Bytes = std::vector<uint8_t>;

// The predictor as the format defines it, branches and all.
uint8_t reference_paeth(int a, int b, int c) {
  // Needs a signed type wider than a byte: p runs from −255 to 510.
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  // Ties go to a, then b, then c. For a = 6, b = 12, c = 10, p is 8 and the distances are 2, 4 and
  // 2, so a wins over c.
  if (pa <= pb && pa <= pc) return uint8_t(a);
  return pb <= pc ? uint8_t(b) : uint8_t(c);
}

TEST(PngFilters, PaethPredictorMatchesTheDefinitionEverywhere) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      for (int c = 0; c < 256; ++c) {
        // A plain comparison, as the loops make 256³ = 16777216 calls; FAIL then stops at the
        // first mismatch.
        if (png::paeth_predictor(a, b, c) != reference_paeth(a, b, c)) {
          FAIL() << a << " " << b << " " << c;
        }
      }
    }
  }
}

// Each filter at each distance, on a first row (zero row above) and a later one, undone
// by the decoder's unfilter; one- and two-pixel rows reach the loops' edges.
TEST(PngFilters, EveryFilterAtEveryDistanceUnfiltersToTheRow) {
  std::mt19937 g(11);
  for (unsigned bpp : {1u, 2u, 3u, 4u, 6u, 8u}) {
    const auto filters = png::row_filters(bpp);
    ASSERT_TRUE(filters);
    for (size_t pixels : {1u, 2u, 37u}) {
      const size_t n = pixels * bpp;
      Bytes above(n), row(n), zero(n, 0);
      // Every fifth byte is its own index and the others are random. The longest row is 37 × 8 =
      // 296 bytes, so the index wraps past 255.
      for (size_t i = 0; i < n; ++i) above[i] = uint8_t(g()), row[i] = uint8_t(i % 5 ? g() : i);
      for (uint8_t type = 0; type < 5; ++type) {
        for (const bool first : {true, false}) {
          SCOPED_TRACE(testing::Message() << bpp << " " << pixels << " " << int(type) << first);
          Bytes filtered(n);
          (*filters)[type](row.data(), first ? zero.data() : above.data(), n, filtered.data());
          // Unfilters in place, so `filtered` holds the original row afterwards. For a first row
          // the filter was given explicit zeros while this side gets a null `above`; both must
          // mean the same.
          ASSERT_TRUE(
              png::unfilter_row(type, filtered.data(), first ? nullptr : above.data(), n, bpp));
          EXPECT_EQ(filtered, row);
        }
      }
    }
  }
  // No PNG pixel takes 5 bytes. Both sides refuse that distance, even for filter type 0, which
  // doesn't use it.
  EXPECT_FALSE(png::row_filters(5));
  Bytes one = {1};
  EXPECT_FALSE(png::unfilter_row(0, one.data(), nullptr, 1, 5));
}

TEST(Deflate, InflateFailuresAreTold) {
  Bytes data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * i >> 3);
  SampleVec<uint8_t> stream;
  const size_t length = zlib_compress_into(6, data, stream).value();
  // Takes just the `length` bytes that were written. This is a view, so `stream` has to stay alive
  // and unchanged.
  const std::span<const uint8_t> zlib(stream.data(), length);
  Bytes damaged(zlib.begin(), zlib.end());
  damaged.back() ^= 1;  // the Adler-32 trailer

  // The data is 5000 bytes; `roomy` has 5010 and `tight` 4999.
  Bytes exact(data.size()), roomy(data.size() + 10), tight(data.size() - 1);
  ASSERT_TRUE(inflate_exact(DeflateFormat::Zlib, zlib, exact).ok());
  EXPECT_EQ(exact, data);
  EXPECT_EQ(inflate(DeflateFormat::Zlib, zlib, roomy).value(), data.size());
  // The same stream and buffer succeed with `inflate`, which reports the length, but fail here
  // because 10 bytes stay unfilled.
  EXPECT_EQ(inflate_exact(DeflateFormat::Zlib, zlib, roomy).error(), InflateError::EndedEarly);
  EXPECT_EQ(inflate(DeflateFormat::Zlib, zlib, tight).error(), InflateError::NoRoom);
  EXPECT_EQ(inflate(DeflateFormat::Zlib, damaged, roomy).error(), InflateError::Corrupt);
  EXPECT_EQ(inflate(DeflateFormat::Gzip, zlib, roomy).error(), InflateError::Corrupt);

  // Raw and gzip streams from the same compressor come back too.
  auto deflater = Deflater::create(1);
  ASSERT_TRUE(deflater.ok());
  for (DeflateFormat format : {DeflateFormat::Raw, DeflateFormat::Gzip}) {
    Bytes out(deflater->bound(format, data.size()));
    // `compress` runs while `out` still has its full bound, and the resize then trims it to the
    // returned length. A failure returns 0 and leaves `out` empty, which the next assertion
    // catches.
    out.resize(deflater->compress(format, data, out));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(inflate(format, out, roomy).value(), data.size());
  }
  Bytes no_room(4);
  EXPECT_EQ(deflater->compress(DeflateFormat::Zlib, data, no_room), 0u);
}

}  // namespace
}  // namespace imgbind::codec
