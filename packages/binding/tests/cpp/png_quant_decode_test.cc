/*
 * Checks which PNG files the quantiser refuses, with what words, and which it hands back
 * untouched. Small files are assembled chunk by chunk, and expect_refusals compares status and
 * full message. The prefix in a message tells the stage that failed: reading the info before the
 * image data, allocating the frame, or reading the frame. The later tests use files written by
 * libpng to show that layouts other than 8-bit RGBA return byte for byte, and that animated and
 * interlaced RGBA files are decoded properly before quantising.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codec/decoders.h"
#include "image_builders.h"
#include "png_quant_support.h"
#include "png_reference.h"

namespace imgbind::png {
namespace {

using namespace testing;

const Bytes kGray = ihdr(4, 2, 8, 0);
const Bytes kRgba = ihdr(4, 2, 8, 6);
const Bytes kIndexed = ihdr(4, 2, 8, 3);
const Bytes kPalette = {0, 0, 0, 255, 255, 255};
// Two rows of a filter byte and four samples, 10 bytes in all. The first is unfiltered; the second
// uses filter 1, which adds the left neighbour, so 5, 1, 1, 1 stands for 5, 6, 7, 8.
const Bytes kGrayRows = {0, 0, 10, 20, 30, 1, 5, 1, 1, 1};

Bytes gray_png(const Bytes& rows = kGrayRows) { return minimal_png(kGray, zlib(rows)); }

// A file of header, the given chunks and then image data that is never reached.
Bytes with_chunks(const Bytes& header, std::vector<std::pair<const char*, Bytes>> chunks) {
  PngBuilder b;
  b.chunk("IHDR", header);
  for (const auto& [type, data] : chunks) b.chunk(type, data);
  // The image data is there so that a refusal comes from the chunks before it and not from the
  // file ending early.
  return b.chunk("IDAT", zlib(Bytes(10))).chunk("IEND", {}).bytes;
}

Bytes frame_control(uint32_t sequence, uint32_t w, uint32_t h, uint32_t x, uint32_t y,
                    uint8_t dispose = 0, uint8_t blend = 0) {
  Bytes out;
  // Five 32-bit fields make 20 bytes. The delay of 1/10, the dispose op and the blend op bring the
  // payload to the 26 bytes of an fcTL chunk.
  for (uint32_t v : {sequence, w, h, x, y}) put_be32(out, v);
  out.insert(out.end(), {0, 1, 0, 10, dispose, blend});
  return out;
}

std::string crc_text(const char* name, uint32_t good) {
  char text[128];
  // "expected" is the CRC stored in the file and "have" the computed one. The text fits files
  // whose stored CRC is the bitwise complement of the right one: for a good value of 0x0000ffff it
  // reads expected 0xffff0000 have 0xffff.
  std::snprintf(text, sizeof text, "CRC error: expected 0x%x have 0x%x while decoding %s chunk.",
                ~good, good, name);
  return text;
}

uint32_t crc_of(const char* type, const Bytes& data) {
  // A PNG chunk's CRC covers the type and the data but not the length field.
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  return libdeflate_crc32(0, typed.data(), typed.size());
}

struct Refused {
  const char* name;
  Bytes file;
  std::string message;
};

void expect_refusals(const std::vector<Refused>& cases) {
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = quantize_png(c.file, {});
    // Ends the helper at the first file that is accepted, since there would be no error to read;
    // the cases after it are then not run.
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().status, Status::InvalidArg);
    // The whole message is compared, prefix included, so a file refused at the wrong stage or for
    // another defect fails too.
    EXPECT_EQ(out.error().reason, c.message);
  }
}

TEST(PngQuantDecode, RefusesUnreadableHeadersWithTheDecoderTexts) {
  const std::string info = "Read png info failed ";
  Bytes bad_type = gray_png();
  // The IDAT chunk starts at 33, after the signature and IHDR, and its type follows the 4 length
  // bytes. A digit is not a letter, which chunk types must be made of.
  bad_type[33 + 4] = '1';  // the first letter of the IDAT type
  Bytes oversized = PngBuilder().chunk("IHDR", kGray).bytes;
  // One byte more than 64 MiB, as 64 * 1048576 = 67108864. Just the length, the type and two bytes
  // of data follow, so the refusal has to come from the declared length; waiting for the data
  // would end in "Unexpected end of file." instead.
  put_be32(oversized, 67108865);
  oversized.insert(oversized.end(), {'i', 'C', 'C', 'P', 0, 0});
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};

  // Order matters for short input: three correct signature bytes count as a file that ends early,
  // while the JPEG bytes are long enough to be compared and found wrong. The headers for the
  // compression and filter methods are spelled out byte by byte to set bytes 10 and 11 of IHDR.
  expect_refusals({
      {"JPEG", jpeg, info + "Invalid PNG signature."},
      {"empty", {}, info + "Unexpected end of file."},
      {"part of a signature", Bytes{0x89, 'P', 'N'}, info + "Unexpected end of file."},
      {"signature only", PngBuilder().bytes, info + "Unexpected end of file."},
      {"IHDR crc", PngBuilder().chunk("IHDR", kGray, true).bytes,
       info + crc_text("IHDR", crc_of("IHDR", kGray))},
      {"ancillary crc", PngBuilder().chunk("IHDR", kGray).chunk("tEXt", {'k', 0}, true).bytes,
       info + crc_text("tEXt", crc_of("tEXt", {'k', 0}))},
      {"IHDR not first", PngBuilder().chunk("tEXt", {'k', 0}).chunk("IHDR", kGray).bytes,
       info + "IHDR chunk is missing."},
      {"IHDR short", PngBuilder().chunk("IHDR", Bytes(12)).bytes,
       info + "Chunk is too short: IHDR"},
      {"zero width", with_chunks(ihdr(0, 2, 8, 0), {}), info + "Invalid image dimensions"},
      {"height 2^31", with_chunks(ihdr(4, 0x80000000u, 8, 0), {}),
       info + "Invalid image dimensions"},
      {"bit depth 3", with_chunks(ihdr(4, 2, 3, 0), {}), info + "Invalid bit depth 3."},
      {"colour type 1", with_chunks(ihdr(4, 2, 8, 1), {}), info + "Invalid color type 1."},
      {"palette of 16 bits", with_chunks(ihdr(4, 2, 16, 3), {}),
       info + "Invalid color/depth combination in header: 3/16"},
      {"rgb of 4 bits", with_chunks(ihdr(4, 2, 4, 2), {}),
       info + "Invalid color/depth combination in header: 2/4"},
      {"compression method", with_chunks({0, 0, 0, 4, 0, 0, 0, 2, 8, 0, 1, 0, 0}, {}),
       info + "Unknown compression method 1."},
      {"filter method", with_chunks({0, 0, 0, 4, 0, 0, 0, 2, 8, 0, 0, 1, 0}, {}),
       info + "Unknown filter method 1."},
      {"interlace method", with_chunks(ihdr(4, 2, 8, 0, 2), {}),
       info + "Unknown interlace method 2."},
      {"chunk type", bad_type, info + "Invalid chunk type."},
      {"chunk over 64 MiB", oversized, info + "limits are exceeded"},
      {"no image data", PngBuilder().chunk("IHDR", kGray).chunk("IEND", {}).bytes,
       info + "IDAT or fdAT chunk is missing."},
      {"ends before image data", PngBuilder().chunk("IHDR", kGray).bytes,
       info + "Unexpected end of file."},
      {"unknown critical chunk", with_chunks(kGray, {{"ABCD", {}}}),
       info + "Unknown critical chunk ABCD."},
  });
}

TEST(PngQuantDecode, RefusesMisplacedOrMalformedChunksWithTheDecoderTexts) {
  const std::string info = "Read png info failed ";
  // A valid frame control for the whole 4 × 2 image with sequence number 0. In the duplicate case
  // the second fcTL carries number 1, so the sequence is right and the repetition is the sole
  // defect.
  const Bytes full = frame_control(0, 4, 2, 0, 0);
  // Each of these files breaks a rule on order, count or content before the image data. In the
  // bounds case a frame 4 wide placed at x = 1 reaches 5 in an image 4 wide. In the sBIT cases,
  // RGBA needs 4 bytes, and 9 exceeds the sample depth of 8.
  expect_refusals({
      {"indexed without palette", with_chunks(kIndexed, {}),
       info + "Missing palette of indexed image."},
      {"indexed, short palette", with_chunks(kIndexed, {{"PLTE", {1, 2}}}),
       info + "Invalid PLTE chunk length 2."},
      {"two IHDR", with_chunks(kGray, {{"IHDR", kGray}}),
       info + "Chunk IHDR must appear at most once."},
      {"two PLTE", with_chunks(kIndexed, {{"PLTE", kPalette}, {"PLTE", kPalette}}),
       info + "Chunk PLTE must appear at most once."},
      {"two gAMA", with_chunks(kRgba, {{"gAMA", Bytes(4)}, {"gAMA", Bytes(4)}}),
       info + "Chunk gAMA must appear at most once."},
      {"gAMA after PLTE", with_chunks(kIndexed, {{"PLTE", kPalette}, {"gAMA", Bytes(4)}}),
       info + "Chunk gAMA is invalid after PLTE chunk."},
      {"tRNS before PLTE", with_chunks(kIndexed, {{"tRNS", {0}}, {"PLTE", kPalette}}),
       info + "Chunk tRNS is invalid before PLTE chunk."},
      {"hIST without PLTE", with_chunks(kGray, {{"hIST", {0, 1}}}),
       info + "Chunk hIST must appear between PLTE and IDAT chunks."},
      {"tRNS with alpha", with_chunks(kRgba, {{"tRNS", {0, 0}}}),
       info + "Transparency chunk found for color type 6."},
      {"gAMA short", with_chunks(kRgba, {{"gAMA", Bytes(3)}}), info + "Chunk is too short: gAMA"},
      {"sRGB intent", with_chunks(kRgba, {{"sRGB", {4}}}),
       info + "Invalid sRGB rendering intent 4."},
      {"pHYs unit", with_chunks(kRgba, {{"pHYs", {0, 0, 0, 1, 0, 0, 0, 1, 2}}}),
       info + "Invalid physical pixel size unit 2."},
      {"sBIT size", with_chunks(kRgba, {{"sBIT", {8, 8, 8}}}),
       info + "The size of the sBIT chunk should be 4 byte(s), but 3 byte(s) were provided for the "
              "Rgba color type."},
      {"sBIT value", with_chunks(kRgba, {{"sBIT", {8, 9, 8, 8}}}),
       info +
           "Invalid sBIT value 9. It must be greater than zero and less than the sample depth 8."},
      {"tEXt separator", with_chunks(kRgba, {{"tEXt", {'k', 'e', 'y'}}}),
       info + "No null separator in tEXt chunk."},
      {"tEXt keyword", with_chunks(kRgba, {{"tEXt", {0, 'v'}}}),
       info + "Keyword empty or longer than 79 bytes."},
      {"zTXt method", with_chunks(kRgba, {{"zTXt", {'k', 0, 1, 0x78}}}),
       info + "Using an unrecognized byte as compression method."},
      {"iTXt without flag", with_chunks(kRgba, {{"iTXt", {'k', 0}}}),
       info + "No compression flag in the iTXt chunk."},
      {"iTXt flag", with_chunks(kRgba, {{"iTXt", {'k', 0, 2, 0, 0, 0}}}),
       info + "Using a flag that is not 0 or 255 as a compression flag for iTXt chunk."},
      {"fcTL sequence", with_chunks(kRgba, {{"fcTL", frame_control(1, 4, 2, 0, 0)}}),
       info + "Sequence is not in order, expected #0 got #1."},
      {"fcTL bounds", with_chunks(kRgba, {{"fcTL", frame_control(0, 4, 2, 1, 0)}}),
       info + "Sub frame is out-of-bounds."},
      {"fcTL dispose", with_chunks(kRgba, {{"fcTL", frame_control(0, 4, 2, 0, 0, 3)}}),
       info + "Invalid dispose op 3."},
      {"fcTL blend", with_chunks(kRgba, {{"fcTL", frame_control(0, 4, 2, 0, 0, 0, 2)}}),
       info + "Invalid blend op 2."},
      {"two fcTL", with_chunks(kRgba, {{"fcTL", full}, {"fcTL", frame_control(1, 4, 2, 0, 0)}}),
       info + "Chunk fcTL must appear at most once."},
  });
}

TEST(PngQuantDecode, RefusesUnreadableImageDataWithTheDecoderTexts) {
  // From here on the chunks before the image data are in order, so reading the info succeeds and
  // the message carries the frame prefix.
  const std::string frame = "Read png frame failed ";
  const Bytes rows = zlib(kGrayRows);
  Bytes cut = gray_png();
  // The IDAT chunk keeps its full declared length but loses the second half of its payload and its
  // CRC.
  cut.resize(33 + 8 + rows.size() / 2);  // inside the first IDAT chunk
  // In the second CRC case an empty IDAT comes first, so the damage sits in a chunk reached while
  // the frame is being read. The short stream has 9 of the 10 bytes needed. In the corrupt one,
  // 0x78 0x9C is a valid zlib header, and the low three bits of 0xFF then announce a final block
  // of the reserved type 3.
  expect_refusals({
      {"IDAT crc", PngBuilder().chunk("IHDR", kGray).chunk("IDAT", rows, true).bytes,
       frame + crc_text("IDAT", crc_of("IDAT", rows))},
      {"second IDAT crc",
       PngBuilder().chunk("IHDR", kGray).chunk("IDAT", {}).chunk("IDAT", rows, true).bytes,
       frame + crc_text("IDAT", crc_of("IDAT", rows))},
      {"cut inside IDAT", cut, frame + "IDAT or fDAT chunk does not have enough data for image."},
      {"stream short", gray_png({0, 0, 10, 20, 30, 1, 5, 1, 1}),
       frame + "IDAT or fDAT chunk does not have enough data for image."},
      {"stream corrupt",
       PngBuilder().chunk("IHDR", kGray).chunk("IDAT", {0x78, 0x9C, 0xFF, 0xFF, 0xFF}).bytes,
       frame + "Corrupt deflate stream. Invalid compressed data."},
      {"row filter 5", gray_png({0, 0, 10, 20, 30, 5, 5, 1, 1, 1}),
       frame + "Unknown row filter type."},
  });
}

TEST(PngQuantDecode, RefusesAFrameTooLargeToAllocateWithoutAllocatingIt) {
  // At 16 bits a frame of 65535 × 65535 takes about 34 GB as RGBA and 8.6 GB as gray. Neither
  // layout would be quantised, yet both must fail, because the frame limit comes before the choice
  // to return a file unchanged.
  for (uint8_t color : {uint8_t{6}, uint8_t{0}}) {
    const Bytes file = PngBuilder()
                           .chunk("IHDR", ihdr(65535, 65535, 16, color))
                           .chunk("IDAT", zlib(Bytes(100)))
                           .chunk("IEND", {})
                           .bytes;
    auto out = quantize_png(file, {});
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().status, Status::InvalidArg);
    EXPECT_EQ(
        out.error().reason,
        "Allocate png frame failed Memory limit exceeded for a frame of 65535 x 65535 pixels");
  }
}

// ---- Files that come back unchanged --------------------------------------------------

Bytes encoded(imgbind::testing::ImageToWrite image) {
  auto file = imgbind::testing::libpng_encode(image);
  // EXPECT and an empty fallback are used because the function returns a value; a test then goes
  // on and fails on the empty file.
  EXPECT_TRUE(file.has_value());
  return file.value_or(Bytes{});
}

imgbind::testing::ImageToWrite image_of(int color_type, int depth, size_t row_bytes) {
  imgbind::testing::ImageToWrite image;
  image.width = 9;
  image.height = 5;
  image.color_type = color_type;
  image.bit_depth = depth;
  // row_bytes must suit the fixed width of 9: 27 for 8-bit RGB, 72 for 16-bit RGBA, and 2 for
  // 1-bit gray, whose 9 bits spill into a second byte. The factor 37 spreads the values, wrapping
  // at 256, so i = 7 gives 259 - 256 = 3.
  for (size_t i = 0; i < row_bytes * image.height; ++i) image.rows.push_back(uint8_t(i * 37));
  return image;
}

TEST(PngQuantDecode, ReturnsEveryOtherLayoutByteForByteWhateverTheOptions) {
  auto palette = image_of(PNG_COLOR_TYPE_PALETTE, 8, 9);
  // Keeps the indices to 0, 1 and 2, the three entries the palette has.
  for (auto& b : palette.rows) b %= 3;
  palette.palette = {{1, 2, 3}, {40, 50, 60}, {200, 100, 0}};
  // Two alpha values for three entries, so the last one has none of its own. Returning the file
  // byte for byte preserves that too.
  palette.palette_alpha = {0, 128};
  auto interlaced = image_of(PNG_COLOR_TYPE_RGB, 8, 27);
  interlaced.interlaced = true;
  const std::vector<std::pair<const char*, Bytes>> files = {
      {"rgb 8", encoded(image_of(PNG_COLOR_TYPE_RGB, 8, 27))},
      {"rgb 8 interlaced", encoded(interlaced)},
      {"gray 8", encoded(image_of(PNG_COLOR_TYPE_GRAY, 8, 9))},
      {"gray 1", encoded(image_of(PNG_COLOR_TYPE_GRAY, 1, 2))},
      {"gray alpha 8", encoded(image_of(PNG_COLOR_TYPE_GRAY_ALPHA, 8, 18))},
      {"palette", encoded(palette)},
      {"rgb 16", encoded(image_of(PNG_COLOR_TYPE_RGB, 16, 54))},
      {"rgba 16", encoded(image_of(PNG_COLOR_TYPE_RGBA, 16, 72))},
  };
  const PngQuantOptions refused = quant_options(80, 70, 0);  // would fail every check
  for (const auto& [name, file] : files) {
    SCOPED_TRACE(name);
    // Run with the defaults and with options that cannot be met: if the options were applied to
    // these layouts, the second run would fail.
    for (const PngQuantOptions& options : {PngQuantOptions{}, refused}) {
      auto out = quantize_png(file, options);
      ASSERT_TRUE(out.ok()) << out.error().reason;
      EXPECT_TRUE(out.value() == file);
    }
  }
}

// ---- Frames ---------------------------------------------------------------------------

DecodedImage decode(const Bytes& file) {
  codec::Limits limits;
  auto image = codec::decode_png(file, limits);
  EXPECT_TRUE(image.ok());
  // An empty image after a failed decode lets the caller's own checks fail instead of reading an
  // error as a value.
  return image.ok() ? std::move(image).value() : DecodedImage{};
}

TEST(PngQuantDecode, AnAnimationGivesItsFirstFrame) {
  // The first frame alternates opaque red and half-transparent blue, and the second is all green,
  // so one green pixel in the result would show that the wrong frame was used.
  const Bytes first = {255, 0, 0, 255, 0, 0, 255, 128, 255, 0, 0, 255, 0, 0, 255, 128};
  const Bytes second = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
  Bytes later;
  // fcTL and fdAT share one count: the two fcTL chunks take 0 and 1, so this chunk is 2. The
  // number comes before the compressed data in the payload.
  put_be32(later, 2);  // fdAT sequence number
  const Bytes later_rows = zlib(unfiltered(second, 8));
  later.insert(later.end(), later_rows.begin(), later_rows.end());
  const Bytes animation = PngBuilder()
                              .chunk("IHDR", ihdr(2, 2, 8, 6))
                              .chunk("acTL", {0, 0, 0, 2, 0, 0, 0, 0})
                              .chunk("fcTL", frame_control(0, 2, 2, 0, 0))
                              .chunk("IDAT", zlib(unfiltered(first, 8)))
                              .chunk("fcTL", frame_control(1, 2, 2, 0, 0))
                              .chunk("fdAT", later)
                              .chunk("IEND", {})
                              .bytes;
  auto out = quantize_png(animation, {});
  ASSERT_TRUE(out.ok()) << out.error().reason;
  const DecodedImage image = decode(out.value());
  EXPECT_EQ(image.width, 2u);
  EXPECT_EQ(image.height, 2u);
  // Two colours fit a palette with no loss, so the samples can be compared exactly.
  EXPECT_TRUE(imgbind::testing::sample_bytes(image) == first);
}

TEST(PngQuantDecode, AnInterlacedRgbaFrameIsAssembledBeforeQuantising) {
  imgbind::testing::ImageToWrite image;
  // At 11 × 7 all seven interlace passes contain pixels, so each of them has to be placed
  // correctly.
  image.width = 11;
  image.height = 7;
  image.color_type = PNG_COLOR_TYPE_RGBA;
  image.interlaced = true;
  const uint8_t colours[3][4] = {{255, 0, 0, 255}, {0, 0, 255, 255}, {10, 200, 30, 77}};
  for (uint32_t i = 0; i < image.width * image.height; ++i) {
    // Colours change after every third pixel, counted across row ends. As 11 is no multiple of 3
    // the pattern shifts from row to row: row 0 starts with three red pixels, row 1 with one red
    // and then blue. A misplaced pass would disturb it.
    image.rows.insert(image.rows.end(), colours[(i / 3) % 3], colours[(i / 3) % 3] + 4);
  }
  auto out = quantize_png(encoded(image), {});
  ASSERT_TRUE(out.ok()) << out.error().reason;
  // rows holds the picture in plain top-to-bottom order. With three colours quantising changes no
  // value, so a mismatch points to the assembly of the passes or to the alpha of 77.
  EXPECT_TRUE(imgbind::testing::sample_bytes(decode(out.value())) == image.rows);
}

}  // namespace
}  // namespace imgbind::png
