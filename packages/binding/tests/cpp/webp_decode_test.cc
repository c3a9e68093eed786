/*
 * Runs the WebP decoder on corpus files and on files built in memory, and checks the pixels,
 * layouts and error texts it gives back. The two corpus tests skip when the corpus is absent,
 * while the animation and oversized header tests still have a built file to run on. The animation
 * file is put together from the bottom up: little-endian fields go into chunk bodies, chunks into
 * a RIFF body, and the body behind its size.
 */
#include <gtest/gtest.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include <vector>

#include "codec/decoders.h"
#include "codec_test_support.h"

namespace imgbind::codec {
namespace {

using test::corpus_file;
using test::corpus_present;
using testing::decode_with;

TEST(WebpDecode, CorpusHonoursManifest) {
  SKIP_WITHOUT_CORPUS();
  testing::VerdictChecks checks;
  checks.silent = true;
  checks.is_expected_error = testing::error_starting_with("Format error decoding WebP: ");
  checks.folder_layouts = {{"webp/alpha/", ColorType::Rgba8}, {"webp/lossy/", ColorType::Rgb8}};
  checks.on_image = [](const auto&, const auto&, const DecodedImage& image) {
    EXPECT_EQ(bytes_per_sample(image.layout), 1u);
  };
  testing::expect_manifest_verdicts(test::corpus_entries({"webp/"}, {".webp"}), decode_webp,
                                    checks);
}

TEST(WebpDecode, TruncatedCorpusFilesFailCleanly) {
  SKIP_WITHOUT_CORPUS();
  testing::for_each_truncation(
      test::corpus_entries({"webp/"}, {".webp"}), decode_webp, SIZE_MAX, [](auto&, auto& result) {
        // A shortened file may still decode, so success is accepted here. Only the text of a
        // failure is checked, and rfind with position 0 makes that a prefix test.
        if (!result.ok()) {
          EXPECT_EQ(result.error().text.rfind("Format error decoding WebP: ", 0), 0u);
        }
      });
}

void put_le(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  // Lowest byte first: value 7 in 3 bytes gives 07 00 00. Bits above the requested width are
  // dropped, and bytes must not exceed 4 because a 32-bit value cannot be shifted by 32.
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void put_chunk(std::vector<uint8_t>& out, const char* tag, const std::vector<uint8_t>& body) {
  out.insert(out.end(), tag, tag + 4);
  put_le(out, uint32_t(body.size()), 4);
  out.insert(out.end(), body.begin(), body.end());
  // RIFF chunks start at even offsets. The pad byte follows an odd body and is not counted in the
  // size written above.
  if (body.size() % 2) out.push_back(0);
}

// An animation on an 8x8 canvas whose only frame is a 4x4 lossless image at (2, 2).
std::vector<uint8_t> partial_frame_animation() {
  std::vector<uint8_t> rgba;
  for (int i = 0; i < 16; ++i) {
    for (uint8_t v : {uint8_t(i * 16), uint8_t(255 - i * 8), uint8_t(40 + i), uint8_t(255)}) {
      rgba.push_back(v);
    }
  }
  uint8_t* encoded = nullptr;
  // The stride is 16 because a row holds 4 pixels of 4 bytes. The encoder allocates the output,
  // which is why WebPFree releases it after the copy.
  const size_t size = WebPEncodeLosslessRGBA(rgba.data(), 4, 4, 16, &encoded);
  // Drop the RIFF header of the still image: what remains is its VP8L chunk.
  const std::vector<uint8_t> frame_chunk(encoded + 12, encoded + size);
  WebPFree(encoded);

  std::vector<uint8_t> vp8x = {0x12, 0, 0, 0};  // animation + alpha
  // Canvas sides are stored minus one in 24 bits, so 7 means 8.
  put_le(vp8x, 7, 3);
  put_le(vp8x, 7, 3);
  std::vector<uint8_t> anim;
  put_le(anim, 0xFF0000FF, 4);  // background colour, which the first canvas ignores
  put_le(anim, 0, 2);
  std::vector<uint8_t> anmf;
  put_le(anmf, 1, 3);  // x / 2
  put_le(anmf, 1, 3);  // y / 2
  // Frame sides are also stored minus one, so 3 means 4; the offsets above are halved instead, so
  // 1 means 2.
  put_le(anmf, 3, 3);
  put_le(anmf, 3, 3);
  put_le(anmf, 100, 3);
  // Zero flags mean blend onto the canvas and leave the frame in place afterwards.
  anmf.push_back(0);
  anmf.insert(anmf.end(), frame_chunk.begin(), frame_chunk.end());

  std::vector<uint8_t> body = {'W', 'E', 'B', 'P'};
  put_chunk(body, "VP8X", vp8x);
  put_chunk(body, "ANIM", anim);
  put_chunk(body, "ANMF", anmf);
  std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
  // The RIFF size covers everything after this field, including the WEBP tag that body starts
  // with.
  put_le(file, uint32_t(body.size()), 4);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// The reference is libwebp's own animation decoder, which composes whole canvases.
TEST(WebpDecode, AnimationGivesItsFirstCanvas) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {"partial first frame", partial_frame_animation()}};
  if (corpus_present()) {
    for (const char* path : {"webp/animated/anim.webp", "webp/animated/random_lossy.webp"}) {
      files.emplace_back(path, corpus_file(path));
    }
  }
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    auto result = decode_with(decode_webp, bytes);
    ASSERT_TRUE(result.ok()) << result.error().text;

    // WebPData only points at the bytes, so they must outlive the decoder.
    const WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoderOptions options;
    ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
    // Set after the init call, which fills the whole struct with defaults.
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* anim = WebPAnimDecoderNew(&data, &options);
    ASSERT_NE(anim, nullptr);
    WebPAnimInfo info;
    ASSERT_TRUE(WebPAnimDecoderGetInfo(anim, &info));
    // Equal sizes are required before the loop below, which uses one index for both buffers.
    ASSERT_EQ(result->width, info.canvas_width);
    ASSERT_EQ(result->height, info.canvas_height);
    // The decoder owns this canvas, so it is not freed here and must be compared before
    // WebPAnimDecoderDelete.
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    ASSERT_TRUE(WebPAnimDecoderGetNext(anim, &canvas, &timestamp));

    const auto& pixels = std::get<SampleVec<uint8_t>>(result->samples);
    const unsigned channels = channel_count(result->layout);
    size_t mismatches = 0;
    for (size_t i = 0; i < size_t{result->width} * result->height; ++i) {
      for (unsigned c = 0; c < channels; ++c) {
        // The canvas always has 4 bytes per pixel, while the result steps by its own channel
        // count. For a three-channel result, pixel 2 starts at 6 in pixels and at 8 in canvas, and
        // alpha is not compared.
        mismatches += pixels[i * channels + c] != canvas[i * 4 + c];
      }
    }
    WebPAnimDecoderDelete(anim);
    EXPECT_EQ(mismatches, 0u);
  }
}

// A lossless header of 16383 x 16383 with alpha (1 GiB of RGBA) and no image data.
TEST(WebpDecode, OversizedHeaderFailsBeforeAnyPixelBuffer) {
  // VP8L packs width minus one in the low 14 bits, height minus one in the next 14, then the alpha
  // flag at bit 28 and a zero version. Here that gives 0x1FFFBFFE, stored as FE BF FF 1F.
  const uint32_t bits = 16382u | (16382u << 14) | (1u << 28);
  // The RIFF size 18 is 4 for the WEBP tag, 8 for the chunk header, 5 for the body (signature 0x2F
  // and the packed bits) and 1 pad byte.
  const std::vector<uint8_t> bytes = {'R',
                                      'I',
                                      'F',
                                      'F',
                                      18,
                                      0,
                                      0,
                                      0,
                                      'W',
                                      'E',
                                      'B',
                                      'P',
                                      'V',
                                      'P',
                                      '8',
                                      'L',
                                      5,
                                      0,
                                      0,
                                      0,
                                      0x2F,
                                      uint8_t(bits),
                                      uint8_t(bits >> 8),
                                      uint8_t(bits >> 16),
                                      uint8_t(bits >> 24),
                                      0};
  testing::expect_over_memory_limit(decode_webp, bytes);
}

}  // namespace
}  // namespace imgbind::codec
