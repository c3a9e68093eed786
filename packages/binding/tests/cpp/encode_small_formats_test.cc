/*
 * Tests the BMP, ICO, TIFF, PAM and TGA encoders by reading their files back and comparing pixels
 * with the source image. BMP and TGA go through small readers written here, TIFF through libtiff,
 * and the PNG inside an ICO through read_png. Each reader returns pixels in the order of the
 * source samples, so channel swaps, row order and padding are undone before the comparison. Header
 * fields are checked on their own, because a reader may accept values that the encoder shouldn't
 * write.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "encode_support.h"
#include "png_reference.h"

namespace imgbind::transformer {
namespace {

using imgbind::testing::encode_ok;
using imgbind::testing::make_image;
using imgbind::testing::sample_bytes;

// The layouts that BMP and TGA accept; both refuse wider samples.
constexpr ColorType kEightBit[] = {ColorType::L8, ColorType::La8, ColorType::Rgb8,
                                   ColorType::Rgba8};

// The image's 8-bit samples with only the first `keep` channels of each pixel.
std::vector<uint8_t> channels_of(const DecodedImage& image, unsigned keep) {
  const unsigned ch = channel_count(image.layout);
  std::vector<uint8_t> out;
  const auto all = sample_bytes(image);
  for (size_t i = 0; i < all.size(); ++i) {
    // The position within the pixel decides what stays. For La8 with keep 1 the samples 0, 2, 4
    // and so on remain, which is the grey without its alpha.
    if (i % ch < keep) out.push_back(all[i]);
  }
  return out;
}

// A tiny BMP reader: uncompressed 8, 24 and 32 bits, bottom-up; colour comes back RGB(A).
struct BmpRead {
  uint32_t width = 0, height = 0, info_size = 0, bits = 0, compression = 0;
  bool palette_is_grey = false;
  std::vector<uint8_t> pixels;
};

// Checks the signature and sizes while reading and takes the rest as found. The offsets are fixed
// by the format: the file header fills the first 14 bytes and the info header follows it.
BmpRead read_bmp(const std::vector<uint8_t>& f) {
  BmpRead out;
  EXPECT_EQ(f[0], 'B');
  EXPECT_EQ(f[1], 'M');
  EXPECT_EQ(load_u32le(&f[2]), f.size());
  const uint32_t offset = load_u32le(&f[10]);
  out.info_size = load_u32le(&f[14]);
  out.width = load_u32le(&f[18]);
  out.height = load_u32le(&f[22]);
  out.bits = load_u16le(&f[28]);
  out.compression = load_u32le(&f[30]);
  if (out.bits == 8) {
    out.palette_is_grey = true;
    for (uint32_t i = 0; i < 256; ++i) {
      // The palette sits right after the info header with four bytes per entry. An identity
      // palette, where entry i is grey i, lets the stored index be read as the grey value itself.
      const uint8_t* e = &f[14 + out.info_size + 4 * i];
      out.palette_is_grey &= e[0] == i && e[1] == i && e[2] == i;
    }
  }
  const uint32_t bpp = out.bits / 8;
  // Rows are padded to a multiple of four bytes. Three 24-bit pixels take 72 bits, and (72 + 31) /
  // 32 * 4 gives 12 bytes, of which 9 are used.
  const uint32_t stride = (out.width * out.bits + 31) / 32 * 4;
  EXPECT_EQ(f.size(), offset + stride * out.height);
  for (uint32_t y = 0; y < out.height; ++y) {
    // The file stores the bottom row first, so y = 0 reads the last stored row.
    const uint8_t* row = &f[offset + (out.height - 1 - y) * stride];
    for (uint32_t x = 0; x < out.width; ++x) {
      const uint8_t* p = row + x * bpp;
      if (bpp == 1) out.pixels.push_back(p[0]);
      // Colour is stored blue first; reading it backwards restores RGB.
      if (bpp >= 3) out.pixels.insert(out.pixels.end(), {p[2], p[1], p[0]});
      if (bpp == 4) out.pixels.push_back(p[3]);
    }
  }
  return out;
}

TEST(EncodeBmp, RoundTripsEveryEightBitLayout) {
  for (ColorType layout : kEightBit) {
    // For 24-bit rows these widths leave 1, 2, 3, 1 and 0 padding bytes, so every padding length
    // occurs.
    for (uint32_t w : {1u, 2u, 3u, 5u, 8u}) {
      SCOPED_TRACE(std::string(color_type_name(layout)) + " width " + std::to_string(w));
      const DecodedImage image = make_image(layout, w, 3);
      const BmpRead got = read_bmp(encode_ok(image, output::Bmp{}));
      EXPECT_EQ(got.width, w);
      EXPECT_EQ(got.height, 3u);
      const unsigned ch = channel_count(layout);
      EXPECT_EQ(got.bits, ch <= 2 ? 8u : ch * 8u);
      // Rgba8 is the one layout with the longer header and bit-field compression, which describe
      // where its alpha lies. The others use the plain 40-byte header without compression.
      EXPECT_EQ(got.info_size, layout == ColorType::Rgba8 ? 108u : 40u);
      EXPECT_EQ(got.compression, layout == ColorType::Rgba8 ? 3u : 0u);
      if (ch <= 2) {
        EXPECT_TRUE(got.palette_is_grey);
      }
      // Grey with alpha loses its alpha in BMP, so one channel is compared for both grey layouts.
      EXPECT_EQ(got.pixels, channels_of(image, ch <= 2 ? 1 : ch));
    }
  }
}

TEST(EncodeIco, HoldsOnePngOfTheImage) {
  constexpr ColorType kLayouts[] = {ColorType::L8,    ColorType::La8,   ColorType::Rgb8,
                                    ColorType::Rgba8, ColorType::L16,   ColorType::La16,
                                    ColorType::Rgb16, ColorType::Rgba16};
  for (ColorType layout : kLayouts) {
    for (auto [w, h] : {std::pair{1u, 1u}, std::pair{256u, 3u}, std::pair{17u, 256u}}) {
      SCOPED_TRACE(std::string(color_type_name(layout)) + " " + std::to_string(w));
      const DecodedImage image = make_image(layout, w, h);
      const auto ico = encode_ok(image, output::Ico{});
      // A 6-byte header and one 16-byte directory entry come before the PNG, which makes 22 bytes.
      ASSERT_GT(ico.size(), 22u);
      EXPECT_EQ(load_u16le(&ico[0]), 0);
      EXPECT_EQ(load_u16le(&ico[2]), 1);
      EXPECT_EQ(load_u16le(&ico[4]), 1);
      // A side is stored in one byte, where 256 is written as 0: 256 & 0xFF is 0, while 17 stays
      // 17.
      EXPECT_EQ(ico[6], w & 0xFF);
      EXPECT_EQ(ico[7], h & 0xFF);
      // The entry records the length of the PNG and, four bytes later, where it starts. Together
      // they must cover the rest of the file.
      EXPECT_EQ(load_u32le(&ico[6 + 8]), ico.size() - 22);
      EXPECT_EQ(load_u32le(&ico[6 + 12]), 22u);
      const auto got = imgbind::testing::read_png({ico.begin() + 22, ico.end()});
      ASSERT_TRUE(got.ok);
      EXPECT_EQ(got.width, w);
      EXPECT_EQ(got.height, h);
      EXPECT_EQ(got.bit_depth, static_cast<int>(bytes_per_sample(layout) * 8));
      // PNG rows hold 16-bit samples big-endian while sample_bytes gives native order, so only
      // 8-bit rows can be compared directly.
      if (bytes_per_sample(layout) == 1) {
        EXPECT_EQ(got.rows, sample_bytes(image));
      }
    }
  }
}

struct TiffRead {
  bool ok = false;
  uint32_t width = 0, height = 0;
  uint16_t spp = 0, bps = 0, photometric = 0, extra = 0;
  std::vector<uint8_t> samples;  // native byte order, as libtiff hands them out
};

// libtiff opens the image by path, hence the temporary file. Clearing the two handlers silences
// libtiff for the whole process, not just for this call.
TiffRead read_tiff(const std::vector<uint8_t>& bytes) {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  imgbind::testing::TempFile file(".tif");
  file.write(bytes);
  TiffRead out;
  TIFF* tif = TIFFOpen(file.path().c_str(), "r");
  if (tif == nullptr) return out;
  uint16_t* extra_types = nullptr;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &out.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &out.height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &out.spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &out.bps);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &out.photometric);
  uint16_t extra_count = 0;
  // The array belongs to the open TIFF, so its value is copied out before the close. Without
  // exactly one extra sample the field stays 0.
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_types) && extra_count == 1) {
    out.extra = extra_types[0];
  }
  const tmsize_t line = TIFFScanlineSize(tif);
  out.samples.resize(static_cast<size_t>(line) * out.height);
  out.ok = true;
  for (uint32_t y = 0; y < out.height; ++y) {
    // A failed row clears the flag but doesn't stop the loop, so the handle is still closed below.
    out.ok &= TIFFReadScanline(tif, out.samples.data() + y * line, y) == 1;
  }
  out.ok &= TIFFReadDirectory(tif) == 0;  // exactly one image
  TIFFClose(tif);
  return out;
}

TEST(EncodeTiff, RoundTripsEveryAcceptedLayoutLittleEndian) {
  for (ColorType layout : {ColorType::L8, ColorType::Rgb8, ColorType::Rgba8, ColorType::L16,
                           ColorType::Rgb16, ColorType::Rgba16}) {
    for (auto [w, h] : {std::pair{1u, 1u}, std::pair{3u, 7u}, std::pair{10u, 4u}}) {
      SCOPED_TRACE(std::string(color_type_name(layout)) + " " + std::to_string(w));
      const DecodedImage image = make_image(layout, w, h);
      const auto tiff = encode_ok(image, output::Tiff{});
      // The explicit length of 4 keeps the trailing zero byte, which a plain C string would drop.
      // The letters II mark little-endian order.
      EXPECT_EQ(std::string(tiff.begin(), tiff.begin() + 4), std::string("II*\0", 4));
      const TiffRead got = read_tiff(tiff);
      ASSERT_TRUE(got.ok);
      EXPECT_EQ(got.width, w);
      EXPECT_EQ(got.height, h);
      EXPECT_EQ(got.spp, channel_count(layout));
      EXPECT_EQ(got.bps, bytes_per_sample(layout) * 8);
      EXPECT_EQ(got.photometric,
                channel_count(layout) >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
      if (has_alpha(layout)) {
        EXPECT_EQ(got.extra, EXTRASAMPLE_UNASSALPHA);
      }
      // libtiff returns 16-bit samples in native order, so they compare directly with sample_bytes
      // on any host.
      EXPECT_EQ(got.samples, sample_bytes(image));
    }
  }
}

// A tiny PAM reader: the header fields, then the samples with 16-bit ones big-endian.
TEST(EncodePnm, WritesPamForEveryIntegerLayout) {
  constexpr ColorType kLayouts[] = {ColorType::L8,    ColorType::La8,   ColorType::Rgb8,
                                    ColorType::Rgba8, ColorType::L16,   ColorType::La16,
                                    ColorType::Rgb16, ColorType::Rgba16};
  // Indexed by channel count minus one, so the order must run from one channel to four.
  const char* kTypes[] = {"GRAYSCALE", "GRAYSCALE_ALPHA", "RGB", "RGB_ALPHA"};
  for (ColorType layout : kLayouts) {
    SCOPED_TRACE(color_type_name(layout));
    const DecodedImage image = make_image(layout, 6, 4);
    const auto pam = encode_ok(image, output::Pnm{});
    const std::string text(pam.begin(), pam.end());
    const size_t end = text.find("ENDHDR\n");
    ASSERT_NE(end, std::string::npos);
    const unsigned ch = channel_count(layout);
    const bool wide = bytes_per_sample(layout) == 2;
    std::ostringstream want;
    want << "P7\nWIDTH 6\nHEIGHT 4\nDEPTH " << ch << "\nMAXVAL " << (wide ? 65535 : 255)
         << "\nTUPLTYPE " << kTypes[ch - 1] << "\n";
    EXPECT_EQ(text.substr(0, end), want.str());
    // The samples begin right after the end marker, whose seven characters include the line break.
    const std::vector<uint8_t> body(pam.begin() + end + 7, pam.end());
    std::vector<uint8_t> expected = sample_bytes(image);
    if (wide) {
      // Brings the expected 16-bit samples into the big-endian order of the file; 8-bit ones need
      // no change.
      for (size_t i = 0; i < expected.size() / 2; ++i) {
        const uint16_t v = imgbind::testing::sample16(image, i);
        expected[2 * i] = static_cast<uint8_t>(v >> 8);
        expected[2 * i + 1] = static_cast<uint8_t>(v);
      }
    }
    EXPECT_EQ(body, expected);
  }
}

// A tiny TGA reader for run-length images; a packet that crosses a row fails the read.
struct TgaRead {
  bool ok = false;
  uint8_t type = 0, depth = 0, descriptor = 0;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;  // RGB(A) or grey(alpha), rows top to bottom
};

// Leaves ok false when the data ends where a packet should begin or when a packet runs past its
// row. It handles no colour map and assumes the rows are stored top to bottom, which the test
// checks through the descriptor.
TgaRead read_tga(const std::vector<uint8_t>& f) {
  TgaRead out;
  out.type = f[2];
  out.width = load_u16le(&f[12]);
  out.height = load_u16le(&f[14]);
  out.depth = f[16];
  out.descriptor = f[17];
  const unsigned p = out.depth / 8;
  // The first byte gives the length of an optional ID field between the 18-byte header and the
  // pixel data.
  size_t at = 18 + f[0];
  for (uint32_t y = 0; y < out.height; ++y) {
    uint32_t x = 0;
    while (x < out.width) {
      if (at >= f.size()) return out;
      const uint8_t head = f[at++];
      // The low seven bits hold the pixel count minus one, so 0x83 is a run of 4 and 0xFF a run of
      // 128.
      const uint32_t count = (head & 0x7F) + 1u;
      if (x + count > out.width) return out;
      for (uint32_t i = 0; i < count; ++i) {
        // With the high bit set, one stored pixel is repeated, so the pointer stays in place;
        // otherwise it advances pixel by pixel.
        const uint8_t* px = &f[at + (head & 0x80 ? 0 : i * p)];
        if (p <= 2) out.pixels.insert(out.pixels.end(), px, px + p);
        if (p >= 3) out.pixels.insert(out.pixels.end(), {px[2], px[1], px[0]});
        if (p == 4) out.pixels.push_back(px[3]);
      }
      // A run takes up one pixel in the file and a literal packet takes up count pixels.
      at += head & 0x80 ? p : count * p;
      x += count;
    }
  }
  // Bytes left over after the last row count as a failure, so the encoder may not append anything.
  out.ok = at == f.size();
  return out;
}

TEST(EncodeTga, RunLengthEncodesEveryEightBitLayout) {
  for (ColorType layout : kEightBit) {
    SCOPED_TRACE(color_type_name(layout));
    const unsigned ch = channel_count(layout);
    // Rows of runs longer than a packet, literals between runs, pairs, and noise.
    DecodedImage image = make_image(layout, 300, 5);
    auto& s = std::get<SampleVec<uint8_t>>(image.samples);
    // 300 equal pixels need three packets of 128, 128 and 44. Row 1 repeats a single 1 followed by
    // two zeros, and row 2 holds pairs of equal pixels. The last two rows keep what make_image put
    // there.
    for (size_t i = 0; i < 300 * ch; ++i) s[i] = 7;
    for (size_t i = 300 * ch; i < 600 * ch; ++i) s[i] = static_cast<uint8_t>(i / ch % 3 == 0);
    for (size_t i = 600 * ch; i < 900 * ch; ++i) s[i] = static_cast<uint8_t>(i / ch / 2);
    const auto tga = encode_ok(image, output::Tga{});
    const TgaRead got = read_tga(tga);
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.type, ch <= 2 ? 11 : 10);
    EXPECT_EQ(got.depth, ch * 8);
    // The low bits give the number of alpha bits, and 0x20 marks the top row as the first one
    // stored.
    EXPECT_EQ(got.descriptor, (has_alpha(layout) ? 8 : 0) | 0x20);
    EXPECT_EQ(got.width, 300u);
    EXPECT_EQ(got.height, 5u);
    EXPECT_EQ(got.pixels, sample_bytes(image));
  }
  // A flat image shrinks to a few packets per row.
  const auto flat =
      encode_ok(DecodedImage{ColorType::Rgb8, 256, 2, SampleVec<uint8_t>(1536, 9)}, output::Tga{});
  // Each row of 256 pixels splits into two runs of 128, and a run takes one head byte plus three
  // colour bytes. Two rows of two packets make 16 bytes behind the 18-byte header.
  EXPECT_EQ(flat.size(), 18u + 2 * 2 * 4);
}

}  // namespace
}  // namespace imgbind::transformer
