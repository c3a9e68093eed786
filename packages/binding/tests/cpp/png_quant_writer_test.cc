/*
 * Checks palette PNG encoding by building small palettes and index buffers, encoding them and
 * reading the file back: its header fields for bit depth and chunk sizes, then its pixels through
 * both the project's decoder and libpng. Expected pixels come from looking each index up in the
 * palette, so no stored images are needed. Other tests cover refused input, the texts and status
 * made from numeric error codes, and the quantiser's output passed on to the encoder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/decoders.h"
#include "codec/png/reader.h"
#include "image_builders.h"
#include "png/quantise/palette_png.h"
#include "png/quantise/quant_errors.h"
#include "png/quantise/quantizer.h"
#include "png_quant_support.h"
#include "png_reference.h"

namespace imgbind::png {
namespace {

using namespace testing;
using quantise::PaletteEntry;

// Entries below `translucent_up_to` get alpha i * 40 % 255, which can't reach 255, so none of them
// is opaque: 0, 40, 80, and 25 at i = 7, where 280 wraps. The first channel is the index itself,
// which keeps up to 256 entries distinct.
std::vector<PaletteEntry> palette_of(size_t n, size_t translucent_up_to = 0) {
  std::vector<PaletteEntry> palette;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t alpha = i < translucent_up_to ? uint8_t(i * 40 % 255) : 255;
    palette.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), alpha});
  }
  return palette;
}

// `n` must be 1 to 256 and `width` nonzero. Adding the row number spreads the indices: for n = 20
// in a 7 x 5 image, i * 5 gives 0, 5, 10 and 15 in each row, and rows 0 to 4 fill the gaps, so
// every entry is used.
Bytes indices_for(size_t n, uint32_t width, uint32_t height) {
  Bytes indices(size_t(width) * height);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t((i * 5 + i / width) % n);
  return indices;
}

// What a decoder must give back: each index looked up, alpha only when the file has some.
Bytes looked_up(const Bytes& indices, const std::vector<PaletteEntry>& palette, bool alpha) {
  Bytes out;
  // `alpha` counts as 0 or 1 in the end position, so three or four bytes of the entry are copied.
  for (uint8_t i : indices)
    out.insert(out.end(), palette[i].begin(), palette[i].begin() + 3 + alpha);
  return out;
}

struct Layout {
  unsigned depth = 0;
  size_t palette_bytes = 0;
  size_t transparency_bytes = 0;
};

Layout layout_of(const Bytes& file) {
  auto info = codec::png::read_png_info(file);
  EXPECT_TRUE(info.ok());
  // ASSERT macros can't be used in a function that returns a value, so the failure is recorded
  // above and zeros are returned before `info` is dereferenced.
  if (!info.ok()) return {};
  EXPECT_EQ(info->header.color, codec::png::ColorKind::Palette);
  return {info->header.bit_depth, info->palette.size(), info->transparency.size()};
}

void expect_decodes_to(const Bytes& file, const Bytes& expected) {
  codec::Limits limits;
  auto ours = codec::decode_png(file, limits);
  // A failed ASSERT leaves only this helper; the calling test carries on.
  ASSERT_TRUE(ours.ok()) << ours.error().text;
  EXPECT_TRUE(imgbind::testing::sample_bytes(*ours) == expected) << "decode_png";
  auto reference = imgbind::testing::libpng_decode(file);
  ASSERT_TRUE(reference.has_value());
  EXPECT_TRUE(reference->bytes == expected) << "libpng";
}

TEST(PalettePng, ChoosesTheBitDepthByPaletteSizeAndDecodesToTheIndexedColours) {
  // Both sides of each limit: 2 entries fit in 1 bit and 3 need 2, 4 fit in 2 bits and 5 need 4,
  // 16 fit in 4 bits and 17 need 8.
  const std::vector<std::pair<size_t, unsigned>> cases = {{1, 1}, {2, 1},  {3, 2},  {4, 2},
                                                          {5, 4}, {16, 4}, {17, 8}, {256, 8}};
  const uint32_t width = 13, height = 3;  // rows end inside a byte at every depth below 8
  for (const auto& [entries, depth] : cases) {
    SCOPED_TRACE(entries);
    const auto palette = palette_of(entries);
    const Bytes indices = indices_for(entries, width, height);
    auto file = quantise::encode_palette_png(indices, width, height, palette);
    ASSERT_TRUE(file.ok());
    const Layout layout = layout_of(file.value());
    EXPECT_EQ(layout.depth, depth);
    EXPECT_EQ(layout.palette_bytes, entries * 3);
    EXPECT_EQ(layout.transparency_bytes, 0u);
    expect_decodes_to(file.value(), looked_up(indices, palette, false));
  }
}

TEST(PalettePng, CutsTransparencyAfterTheLastEntryThatIsNotOpaque) {
  // With 3, the alphas 0, 40 and 80 are stored and the 17 opaque entries rely on PNG's default of
  // 255. With 20 there is no opaque tail to cut.
  for (size_t translucent : {size_t{1}, size_t{3}, size_t{20}}) {
    SCOPED_TRACE(translucent);
    const auto palette = palette_of(20, translucent);
    const Bytes indices = indices_for(20, 7, 5);
    auto file = quantise::encode_palette_png(indices, 7, 5, palette);
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(layout_of(file.value()).transparency_bytes, translucent);
    expect_decodes_to(file.value(), looked_up(indices, palette, true));
  }
}

TEST(PalettePng, RefusesWhatTheEncoderRefusesWithItsTexts) {
  const auto palette = palette_of(4);
  // Six indices match 3 x 2, so only the palette size can cause this refusal.
  auto too_big = quantise::encode_palette_png(Bytes(6), 3, 2, palette_of(257));
  ASSERT_FALSE(too_big.ok());
  EXPECT_EQ(palette_error(too_big.error()).reason,
            "Set palette on png encoder the palette is too big");
  // One index too few and one too many; both get the same text.
  for (size_t length : {size_t{5}, size_t{7}}) {
    auto wrong = quantise::encode_palette_png(Bytes(length), 3, 2, palette);
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(quantized_png_encode_error(wrong.error()).reason,
              "Encode quantized png failed given image too small to contain all pixels to be "
              "encoded");
  }
  EXPECT_EQ(quantized_png_encode_error(83).reason,
            "Encode quantized png failed memory allocation failed");
}

TEST(PalettePng, QuantiserErrorNamesGoByCode) {
  const std::vector<std::pair<int, const char*>> names = {
      {99, "QUALITY_TOO_LOW"},  {100, "VALUE_OUT_OF_RANGE"}, {101, "OUT_OF_MEMORY"},
      {102, "ABORTED"},         {103, "INTERNAL_ERROR"},     {104, "BUFFER_TOO_SMALL"},
      {105, "INVALID_POINTER"}, {106, "UNSUPPORTED"}};
  for (const auto& [code, name] : names) EXPECT_EQ(quantizer_error_text(code), name) << code;
  EXPECT_EQ(quantizer_image_error(104).reason, "Create image failed BUFFER_TOO_SMALL");
  EXPECT_EQ(remap_error(101).reason, "remap failed OUT_OF_MEMORY");
  EXPECT_EQ(quantize_error(99).status, Status::GenericFailure);
}

TEST(PalettePng, TheQuantisedFileDecodesToTheRemappedPixels) {
  const uint32_t width = 40, height = 30;
  const Bytes pixels = gradient_pixels(width, height);
  auto image = quantise::quantize_rgba(pixels, width, height, {});
  ASSERT_TRUE(image.ok());
  EXPECT_LE(image->palette.size(), 256u);
  auto file = quantise::encode_palette_png(image->indices, width, height, image->palette);
  ASSERT_TRUE(file.ok());
  // The expected pixels come from the quantiser's own palette, not from the source, because
  // reducing up to 1200 colours to 256 loses detail.
  const Bytes indices(image->indices.begin(), image->indices.end());
  expect_decodes_to(file.value(), looked_up(indices, image->palette, true));
}

TEST(PalettePng, TheQuantiserRefusesPixelsItCannotRead) {
  const Bytes pixels(4 * 4 * 4);
  // One RGBA pixel short of the 64 bytes that 4 x 4 needs.
  auto short_buffer = quantise::quantize_rgba(std::span(pixels).first(60), 4, 4, {});
  ASSERT_FALSE(short_buffer.ok());
  EXPECT_EQ(short_buffer.error().step, quantise::QuantStep::Image);
  EXPECT_EQ(short_buffer.error().code, quantise::kBufferTooSmall);
  // The buffer is more than long enough here, so the zero height is what gets refused.
  auto no_rows = quantise::quantize_rgba(pixels, 4, 0, {});
  ASSERT_FALSE(no_rows.ok());
  EXPECT_EQ(no_rows.error().code, quantise::kValueOutOfRange);
}

}  // namespace
}  // namespace imgbind::png
