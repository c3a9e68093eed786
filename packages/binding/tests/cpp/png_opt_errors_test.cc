/*
 * Pins the exact text the optimiser gives for different kinds of broken or refused input, and
 * checks two neighbouring inputs that must succeed. error_cases builds small files, largely around
 * one 4 × 4 gray image, and the first test runs them through error_text_of. The other tests cover
 * a damaged CRC with fix_errors on, a C2PA chunk that gets stripped, declared sizes far beyond the
 * data, and lossless_compress_png, which adds a prefix and a status to the same texts.
 */
#include <algorithm>
#include <chrono>

#include "codec/png/chunks.h"
#include "png/lossless_png.h"
#include "png_opt_test_support.h"

namespace imgbind::png::optimise::testing {
namespace {

// A 4 × 4 8-bit gray image: rows of a filter byte and four samples.
Bytes gray_rows(size_t rows = 4) {
  Bytes raw;
  for (size_t y = 0; y < rows; ++y) {
    // A row is 5 bytes: filter type 0, then y, 40, 80 and 120. Four rows make the 20 bytes that a
    // 4 × 4 image needs; 2 or 5 rows give the 10 or 25 bytes of the length cases.
    for (uint8_t v : {uint8_t(0), uint8_t(y), uint8_t(40), uint8_t(80), uint8_t(120)}) {
      raw.push_back(v);
    }
  }
  return raw;
}

Bytes gray_png(const Bytes& idat_payload, bool damage_idat_crc = false) {
  return minimal_png(ihdr(4, 4, 8, 0), idat_payload, damage_idat_crc);
}

struct ErrorCase {
  const char* name;
  Bytes input;
  std::string text;
  // A case that lists three values gets the default options; the two cases that depend on other
  // options give a fourth.
  PngOptimiserOptions options = default_options();
};

std::vector<ErrorCase> error_cases() {
  const Bytes good = zlib(gray_rows());
  const Bytes sig(codec::png::kSignature.begin(), codec::png::kSignature.end());
  PngOptimiserOptions keep_all = default_options();
  // The default mode, Safe, drops caBX and so avoids the conflict. The refusal can be provoked
  // here because the chunk is to be kept.
  keep_all.strip.mode = ChunkStripping::Mode::None;
  PngOptimiserOptions no_time = default_options();
  // A limit of zero is used up from the start, so the expected text does not depend on how fast
  // the machine is.
  no_time.timeout = std::chrono::milliseconds(0);
  Bytes truncated_in_idat = gray_png(good);
  // The signature (8) and the IHDR chunk (8 + 13 + 4) take 33 bytes, and the IDAT length and type
  // take 8 more. The cut then falls halfway through the payload, which ends before its declared
  // length.
  truncated_in_idat.resize(33 + 8 + good.size() / 2);

  // Where a stream has the wrong length, the expected length comes from the header: 4 rows of 1 +
  // 4 bytes are 20. A short stream is reported with both numbers, a long one with a text of its
  // own. The file with frames out of sequence numbers its chunks 0, 2, 1.
  return {
      {"empty", {}, "Missing data in the file; the file is truncated"},
      {"seven bytes", Bytes(sig.begin(), sig.begin() + 7),
       "Missing data in the file; the file is truncated"},
      {"a JPEG",
       {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0},
       "Invalid header detected; Not a PNG file"},
      {"the signature alone", sig, "Missing data in the file; the file is truncated"},
      {"cut inside the image data", truncated_in_idat,
       "Missing data in the file; the file is truncated"},
      {"no IHDR first", PngBuilder().chunk("IDAT", good).chunk("IEND", {}).bytes,
       "Chunk IHDR missing or empty"},
      {"gray of depth 3",
       PngBuilder().chunk("IHDR", ihdr(4, 4, 3, 0)).chunk("IDAT", good).chunk("IEND", {}).bytes,
       "Invalid bit depth 3 for color type 0"},
      {"indexed of depth 16",
       PngBuilder().chunk("IHDR", ihdr(4, 4, 16, 3)).chunk("IDAT", good).chunk("IEND", {}).bytes,
       "Invalid bit depth 16 for color type 3"},
      {"indexed without PLTE",
       PngBuilder().chunk("IHDR", ihdr(4, 4, 8, 3)).chunk("IDAT", good).chunk("IEND", {}).bytes,
       "Chunk PLTE missing or empty"},
      {"no IDAT", PngBuilder().chunk("IHDR", ihdr(4, 4, 8, 0)).chunk("IEND", {}).bytes,
       "Chunk IDAT missing or empty"},
      {"damaged CRC", gray_png(good, true),
       "CRC Mismatch in IDAT chunk; May be recoverable by using --fix"},
      {"stream too short", gray_png(zlib(gray_rows(2))),
       "Data length 10 does not match the expected length 20"},
      {"stream too long", gray_png(zlib(gray_rows(5))), "deflated data too long"},
      {"stream not zlib", gray_png(Bytes(30, 0x55)), "Invalid data found; unable to read PNG file"},
      {"unknown critical chunk",
       PngBuilder()
           .chunk("IHDR", ihdr(4, 4, 8, 0))
           .chunk("ABCD", {1})
           .chunk("IDAT", good)
           .chunk("IEND", {})
           .bytes,
       "Invalid data found; unable to read PNG file"},
      {"fdAT before the image data",
       PngBuilder()
           .chunk("IHDR", ihdr(4, 4, 8, 0))
           .chunk("acTL", seq(1, seq(0)))
           .chunk("fcTL", fctl(0, 4))
           .chunk("fdAT", seq(1, good))
           .chunk("IDAT", good)
           .chunk("IEND", {})
           .bytes,
       "APNG chunks are out of order"},
      {"frame numbers out of sequence",
       PngBuilder()
           .chunk("IHDR", ihdr(4, 4, 8, 0))
           .chunk("acTL", seq(2, seq(0)))
           .chunk("fcTL", fctl(0, 4))
           .chunk("IDAT", good)
           .chunk("fcTL", fctl(2, 4))
           .chunk("fdAT", seq(1, good))
           .chunk("IEND", {})
           .bytes,
       "APNG chunks are out of order"},
      {"C2PA manifest kept",
       PngBuilder()
           .chunk("IHDR", ihdr(4, 4, 8, 0))
           .chunk("caBX", {1, 2, 3})
           .chunk("IDAT", good)
           .chunk("IEND", {})
           .bytes,
       "The image contains C2PA manifest that would be invalidated by any file changes", keep_all},
      {"no time at all", gray_png(good), "timed out", no_time},
  };
}

TEST(PngOptimiseErrors, EachKindHasItsText) {
  for (const ErrorCase& c : error_cases()) {
    SCOPED_TRACE(c.name);
    // error_text_of returns "(no error)" for an accepted file, so a case that stops failing shows
    // up as a text mismatch.
    EXPECT_EQ(error_text_of(c.input, c.options), c.text);
  }
}

TEST(PngOptimiseErrors, FixErrorsSkipsTheCrcCheck) {
  const Bytes damaged = gray_png(zlib(gray_rows()), true);
  PngOptimiserOptions options = default_options();
  options.fix_errors = true;
  options.force = true;
  const Bytes out = optimise_ok(damaged, options);
  // The damage is confined to the stored CRC, so the pixels must equal those of the same file
  // written with a good one.
  EXPECT_EQ(ours_rgba16(out), ours_rgba16(gray_png(zlib(gray_rows()))));
}

TEST(PngOptimiseErrors, StrippedC2paManifestIsNoObstacle) {
  const Bytes input = PngBuilder()
                          .chunk("IHDR", ihdr(4, 4, 8, 0))
                          .chunk("caBX", {1, 2, 3})
                          .chunk("IDAT", zlib(gray_rows()))
                          .chunk("IEND", {})
                          .bytes;
  const Bytes out = optimise_ok(input, default_options());
  EXPECT_FALSE(has_chunk(out, "caBX"));
}

TEST(PngOptimiseErrors, HugeDeclaredSizeFailsWithoutAllocatingIt) {
  // A row of 0x7FFFFFFF pixels at 8 bytes each is about 1.7e10 bytes, and that many rows come to
  // about 3.7e19, more than 64 bits can hold. A size computed without an overflow check could wrap
  // to a small number and slip under the limit.
  const Bytes input = PngBuilder()
                          .chunk("IHDR", ihdr(0x7FFFFFFF, 0x7FFFFFFF, 16, 6))
                          .chunk("IDAT", zlib(gray_rows()))
                          .chunk("IEND", {})
                          .bytes;
  EXPECT_EQ(error_text_of(input, default_options()), "Memory limit exceeded");
  // This size is large but can be represented: 100000000 rows of 1 + 4 bytes are 500000000. The
  // stream inflates to 20 bytes, and the message must name both lengths.
  const Bytes tall = PngBuilder()
                         .chunk("IHDR", ihdr(4, 100000000, 8, 0))
                         .chunk("IDAT", zlib(gray_rows()))
                         .chunk("IEND", {})
                         .bytes;
  EXPECT_EQ(error_text_of(tall, default_options()),
            "Data length 20 does not match the expected length 500000000");
}

TEST(PngOptimiseErrors, CallerSeesThePrefixAndInvalidArg) {
  // Calls lossless_compress_png instead of the optimiser itself, so the prefix and the status are
  // those its callers get. What follows the prefix is the same text as in error_cases.
  auto out = lossless_compress_png(Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I'}, {});
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().status, Status::InvalidArg);
  EXPECT_EQ(out.error().reason, "Optimize failed Invalid header detected; Not a PNG file");
  auto empty = lossless_compress_png({}, {});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().reason,
            "Optimize failed Missing data in the file; the file is truncated");
}

}  // namespace
}  // namespace imgbind::png::optimise::testing
