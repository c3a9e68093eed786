/*
 * Checks the steps between raw input bytes and SVG text: gzip detection, inflation under a size
 * cap, and strict UTF-8 validation. svg_text_from_bytes runs them together, while inflate_gzip,
 * is_gzip and the UTF-8 helpers are also called alone to reach their limits. Gzip input is made on
 * the spot with libdeflate.
 */
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <cstdint>
#include <string>
#include <vector>

#include "transformer/svg/gzip_input.h"
#include "transformer/svg/svg_text.h"
#include "transformer/svg/utf8.h"

namespace imgbind::transformer::svg {
namespace {

std::vector<uint8_t> gzip(std::string_view text) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(9);
  std::vector<uint8_t> out(libdeflate_gzip_compress_bound(c, text.size()));
  // The buffer starts at the worst-case size and is then cut to the length actually written.
  out.resize(libdeflate_gzip_compress(c, text.data(), text.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

std::span<const uint8_t> bytes_of(std::string_view s) {
  // Borrows the characters without copying, so the string must outlive the span.
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(SvgInput, InflatesGzipAndViewsPlainTextInPlace) {
  const std::string doc = "<svg xmlns='http://www.w3.org/2000/svg'/>";
  auto packed = svg_text_from_bytes(gzip(doc));
  ASSERT_TRUE(packed.ok());
  // The compressed input was a temporary and is gone by now, so the result must own the inflated
  // text.
  EXPECT_EQ(packed->view(), doc);

  auto plain = svg_text_from_bytes(bytes_of(doc));
  ASSERT_TRUE(plain.ok());
  // Equal pointers prove that plain text is not copied; doc must therefore outlive the result.
  EXPECT_EQ(plain->view().data(), doc.data());
  EXPECT_FALSE(is_gzip(bytes_of("\x1F")));
}

TEST(SvgInput, GzipBeyondTheCapIsMalformed) {
  // The trailer states the size: a bomb is refused before anything is inflated...
  const std::string big(1 << 20, 'a');
  const auto packed = gzip(big);
  auto refused = inflate_gzip(packed, big.size() - 1);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(svg_error_text(refused.error()), "provided data has a malformed GZip content");
  // ...and one whose trailer understates it stops at the cap.
  auto lying = packed;
  // The last four bytes of a gzip stream hold the inflated size, lowest byte first, so these
  // writes claim 1 instead of 1048576.
  lying[lying.size() - 4] = 1;
  lying[lying.size() - 3] = lying[lying.size() - 2] = lying[lying.size() - 1] = 0;
  EXPECT_FALSE(inflate_gzip(lying, big.size() - 1).ok());
  // The cap is inclusive: output of exactly that size is accepted.
  auto exact = inflate_gzip(packed, big.size());
  ASSERT_TRUE(exact.ok());
  EXPECT_EQ(exact->size(), big.size());
}

TEST(SvgInput, ReportsBrokenGzipAndNonUtf8) {
  auto packed = gzip("<svg/>");
  packed.resize(packed.size() / 2);
  auto truncated = svg_text_from_bytes(packed);
  ASSERT_FALSE(truncated.ok());
  EXPECT_EQ(svg_error_text(truncated.error()), "provided data has a malformed GZip content");

  auto latin1 = svg_text_from_bytes(bytes_of("<svg>\xE9</svg>"));
  ASSERT_FALSE(latin1.ok());
  EXPECT_EQ(svg_error_text(latin1.error()), "provided data has not an UTF-8 encoding");
  // Validation must run on the inflated text, since the compressed bytes say nothing about its
  // encoding.
  auto inflated_latin1 = svg_text_from_bytes(gzip("<svg>\xE9</svg>"));
  ASSERT_FALSE(inflated_latin1.ok());
  EXPECT_EQ(inflated_latin1.error().kind, SvgErrorKind::NotUtf8);
}

TEST(SvgInput, Utf8IsStrict) {
  EXPECT_TRUE(is_valid_utf8("plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"));
  // The explicit length keeps the zero byte; a plain C string would be empty here.
  EXPECT_TRUE(is_valid_utf8(std::string_view("\0", 1)));
  // In order: two overlong forms, a surrogate, a value above U+10FFFF, a cut sequence, a lone
  // continuation byte and a byte UTF-8 does not use.
  for (const char* bad :
       {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC3", "\x80", "\xFF"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
  }
  // The second argument counts bytes: the first three hold one ASCII letter and one two-byte
  // character.
  EXPECT_EQ(utf8_char_count("a\xC3\xA9z", 3), 2u);
}

}  // namespace
}  // namespace imgbind::transformer::svg
