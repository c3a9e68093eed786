/*
 * Checks that the optimiser shrinks files with ambiguous PLTE and tRNS chunks without changing
 * what two different decoders make of them. disputed_files builds the inputs, and the test first
 * requires libpng and a small second decoder to disagree about each one. That second decoder works
 * as a chain: split gathers the chunks, raw_rows inflates and unfilters, sample picks values out
 * of a row, and raw_pixel applies the palette or colour key. After optimising, both readings and
 * the colour chunks themselves are compared with the input's.
 */
#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "png_opt_test_support.h"

// Colour chunks that decoders read differently: the optimised file must look to each
// decoder as the input did. libpng stands for one reading, the decoder below for another.

namespace imgbind::png::optimise::testing {
namespace {

// Sixteen samples fill whole bytes at 1 bit and at 8 bits. The RGB fixtures use kSide / 3 = 5
// pixels, so their rows hold 15 samples.
constexpr uint32_t kSide = 16;

struct RawFile {
  uint32_t width = 0, height = 0;
  unsigned depth = 0, color = 0, interlace = 0;
  Bytes plte, trns, idat;
};

unsigned channels_of(unsigned color) {
  // Indexed by the IHDR colour type: 2 gives 3 samples, 6 gives 4. The zeros at 1 and 5 are types
  // PNG does not define, and raw_reading_rgba16 takes 0 as unreadable.
  static constexpr std::array<unsigned, 7> kChannels = {1, 0, 3, 1, 2, 0, 4};
  return color < kChannels.size() ? kChannels[color] : 0;
}

// The first tRNS counts, wherever it stands.
RawFile split(const Bytes& png) {
  RawFile f;
  bool have_trns = false;
  for (const ChunkEntry& c : list_chunks(png)) {
    // Without a 13-byte IHDR the fields stay 0, and raw_reading_rgba16 then gives up on the zero
    // width.
    if (c.type == "IHDR" && c.data.size() == 13) {
      f.width = load_u32be(c.data.data());
      f.height = load_u32be(c.data.data() + 4);
      f.depth = c.data[8];
      f.color = c.data[9];
      f.interlace = c.data[12];
    } else if (c.type == "PLTE") {
      f.plte = c.data;
    } else if (c.type == "tRNS" && !have_trns) {
      f.trns = c.data;
      have_trns = true;
    } else if (c.type == "IDAT") {
      // One zlib stream may be spread over several IDAT chunks, so the payloads are joined before
      // inflating.
      f.idat.insert(f.idat.end(), c.data.begin(), c.data.end());
    }
  }
  return f;
}

uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  // Ties go to a, then to b. For a = 10, b = 20, c = 15 the estimate is 15, the distances are 5, 5
  // and 0, and c wins.
  return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The unfiltered rows, `row_bytes` each.
std::optional<Bytes> raw_rows(const RawFile& f, uint64_t row_bytes, unsigned bpp) {
  Bytes data((row_bytes + 1) * f.height);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  // With a null pointer for the actual size, libdeflate reports success just when the stream fills
  // the buffer exactly, so a stream of another length ends in nullopt.
  const auto r = libdeflate_zlib_decompress(d, f.idat.data(), f.idat.size(), data.data(),
                                            data.size(), nullptr);
  libdeflate_free_decompressor(d);
  if (r != LIBDEFLATE_SUCCESS) return std::nullopt;
  Bytes out(row_bytes * f.height), zero(row_bytes, 0);
  for (uint32_t y = 0; y < f.height; ++y) {
    const uint8_t type = data[y * (row_bytes + 1)];
    const uint8_t* in = data.data() + y * (row_bytes + 1) + 1;
    uint8_t* cur = out.data() + y * row_bytes;
    const uint8_t* up = y ? cur - row_bytes : zero.data();
    if (type > 4) return std::nullopt;
    for (uint64_t i = 0; i < row_bytes; ++i) {
      // a is the byte one pixel to the left, b the one above and c the one above a. They are read
      // from rows already unfiltered, which is why bytes must be rebuilt in file order.
      const int a = i >= bpp ? cur[i - bpp] : 0, b = up[i], c = i >= bpp ? up[i - bpp] : 0;
      // All five predictors are worked out and the filter type picks one. The average is taken in
      // int, so 255 and 255 give 255 instead of wrapping; the wrap to a byte comes with the sum
      // below.
      const int pred[5] = {0, a, b, (a + b) / 2, paeth(a, b, c)};
      cur[i] = uint8_t(in[i] + pred[type]);
    }
  }
  return out;
}

unsigned sample(const uint8_t* row, uint64_t index, unsigned depth) {
  if (depth == 16) return unsigned(row[2 * index]) << 8 | row[2 * index + 1];
  if (depth == 8) return row[index];
  // Samples under 8 bits are packed from the high end of each byte. At depth 2, sample 5 starts at
  // bit 10: byte 1, shifted right by 8 - 2 - 2 = 4, masked with 3.
  const uint64_t bit = index * depth;
  return (row[bit >> 3] >> (8 - depth - (bit & 7))) & ((1u << depth) - 1);
}

// A colour key compared with the samples as they are; a palette tRNS longer than PLTE
// cut to it; an index past PLTE transparent black.
std::array<uint16_t, 4> raw_pixel(const RawFile& f, const std::array<unsigned, 4>& s) {
  const unsigned channels = channels_of(f.color);
  if (f.color == 3) {
    const size_t entries = f.plte.size() / 3;
    if (s[0] >= entries) return {0, 0, 0, 0};
    const uint8_t* e = f.plte.data() + 3 * s[0];
    // Entries without an alpha of their own are opaque. With two PLTE entries and the single alpha
    // 200, index 0 gets 200 * 257 = 51400 and index 1 gets 65535.
    const bool keyed = s[0] < std::min(f.trns.size(), entries);
    return {uint16_t(e[0] * 257), uint16_t(e[1] * 257), uint16_t(e[2] * 257),
            uint16_t(keyed ? f.trns[s[0]] * 257 : 65535)};
  }
  // Stretches the depth's range to 16 bits with no remainder: 65535 at depth 1, 4369 at depth 4,
  // 257 at depth 8, 1 at depth 16.
  const unsigned factor = 65535u / ((1u << f.depth) - 1);
  std::array<uint16_t, 4> px{};
  for (unsigned k = 0; k < 4; ++k) {
    // Gray fills red, green and blue from sample 0, and alpha is sample 1 if there is one. A
    // source past the last channel means opaque.
    const unsigned from = channels <= 2 ? (k < 3 ? 0 : 1) : k;
    px[k] = from < channels ? uint16_t(s[from] * factor) : 65535;
  }
  const unsigned key_samples = f.color == 0 ? 1 : f.color == 2 ? 3 : 0;
  // The unscaled samples meet the full 16-bit key, so 0x0100 at depth 8 matches nothing, while a
  // reader keeping just the low byte would make sample 0 transparent.
  bool keyed = key_samples != 0 && f.trns.size() == 2 * key_samples;
  for (unsigned k = 0; keyed && k < key_samples; ++k) keyed = s[k] == load_u16be(&f.trns[2 * k]);
  if (keyed) px[3] = 0;
  return px;
}

// The other reading of colour chunks, as 16-bit RGBA; non-interlaced files only.
std::optional<std::vector<uint16_t>> raw_reading_rgba16(const Bytes& png) {
  const RawFile f = split(png);
  const unsigned channels = channels_of(f.color), bits = channels * f.depth;
  if (channels == 0 || f.interlace != 0 || f.width == 0) return std::nullopt;
  const uint64_t row_bytes = (uint64_t(f.width) * bits + 7) / 8;
  // Filters work on bytes, so the distance to the previous pixel is at least 1 even when several
  // pixels share a byte.
  const auto rows = raw_rows(f, row_bytes, std::max(1u, bits / 8));
  if (!rows) return std::nullopt;
  std::vector<uint16_t> out;
  for (uint32_t y = 0; y < f.height; ++y) {
    for (uint32_t x = 0; x < f.width; ++x) {
      std::array<unsigned, 4> s{};
      for (unsigned k = 0; k < channels; ++k) {
        s[k] = sample(rows->data() + y * row_bytes, uint64_t(x) * channels + k, f.depth);
      }
      const auto px = raw_pixel(f, s);
      out.insert(out.end(), px.begin(), px.end());
    }
  }
  return out;
}

// Rows with filter byte 0 and `bits`-wide samples: sample i of row y is (i + y) mod
// `values`.
Bytes rows(unsigned samples_per_row, unsigned bits, unsigned values) {
  Bytes out;
  for (uint32_t y = 0; y < kSide; ++y) {
    Bytes row((samples_per_row * bits + 7) / 8, 0);
    for (unsigned i = 0; i < samples_per_row; ++i) {
      const unsigned v = (i + y) % values;
      if (bits == 8) {
        row[i] = uint8_t(v);
      } else {
        row[i * bits / 8] |= uint8_t(v << (8 - bits - (i * bits) % 8));
      }
    }
    out.push_back(0);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// PLTE and tRNS chunks in file order, each with its side of the image data.
std::vector<std::string> colour_chunks(const Bytes& png) {
  std::vector<std::string> out;
  bool after_idat = false;
  for (const ChunkEntry& c : list_chunks(png)) {
    // Updated before the type test, so a colour chunk moved across the image data changes its
    // entry and fails the comparison.
    after_idat = after_idat || c.type == "IDAT";
    if (c.type != "PLTE" && c.type != "tRNS") continue;
    out.push_back(c.type + (after_idat ? " after IDAT:" : ":") +
                  std::string(c.data.begin(), c.data.end()));
  }
  return out;
}

struct Disputed {
  const char* name;
  Bytes png;
};

std::vector<Disputed> disputed_files() {
  const Bytes four = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};  // PLTE of 4 entries
  const Bytes image_data = zlib(rows(kSide, 8, 4), 0);            // stored: room to shrink
  // Writes the chunks in the order listed, which lets a fixture put tRNS before PLTE or after
  // IDAT.
  auto file = [](const Bytes& header, std::initializer_list<std::pair<const char*, Bytes>> chunks) {
    PngBuilder b;
    b.chunk("IHDR", header);
    for (const auto& [type, data] : chunks) b.chunk(type, data);
    return b.chunk("IEND", {}).bytes;
  };
  // At depth 8 the palette samples run from 0 to 3. The last fixture has two PLTE entries, so
  // indices 2 and 3 fall past the end and raw_pixel gives them transparent black.
  return {
      {"grey key 0x00ff at depth 1",
       file(ihdr(kSide, kSide, 1, 0),
            {{"tRNS", {0x00, 0xFF}}, {"IDAT", zlib(rows(kSide, 1, 2), 0)}})},
      {"grey key 0x0100 at depth 8",
       file(ihdr(kSide, kSide, 8, 0), {{"tRNS", {0x01, 0x00}}, {"IDAT", image_data}})},
      {"rgb key with a sample past the depth",
       file(ihdr(kSide / 3, kSide, 8, 2),
            {{"tRNS", {0x01, 0x00, 0, 1, 0, 2}}, {"IDAT", zlib(rows(kSide / 3 * 3, 8, 4), 0)}})},
      {"rgb key before a suggested palette",
       file(ihdr(kSide / 3, kSide, 8, 2), {{"tRNS", {0, 0, 0, 1, 0, 2}},
                                           {"PLTE", four},
                                           {"IDAT", zlib(rows(kSide / 3 * 3, 8, 4), 0)}})},
      {"palette tRNS before PLTE",
       file(ihdr(kSide, kSide, 8, 3), {{"tRNS", {0, 128}}, {"PLTE", four}, {"IDAT", image_data}})},
      {"palette tRNS longer than PLTE",
       file(ihdr(kSide, kSide, 8, 3), {{"PLTE", {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}},
                                       {"tRNS", {0, 255, 7, 9, 11}},
                                       {"IDAT", image_data}})},
      {"palette tRNS longer than the depth indexes",
       file(ihdr(kSide, kSide, 1, 3),
            {{"PLTE", four}, {"tRNS", {255, 0, 0}}, {"IDAT", zlib(rows(kSide, 1, 2), 0)}})},
      {"palette tRNS after the image data",
       file(ihdr(kSide, kSide, 8, 3), {{"PLTE", four}, {"IDAT", image_data}, {"tRNS", {0, 64}}})},
      {"indices past the end of PLTE",
       file(ihdr(kSide, kSide, 8, 3),
            {{"PLTE", {9, 9, 9, 7, 7, 7}}, {"tRNS", {200}}, {"IDAT", image_data}})},
  };
}

TEST(PngOptimiseDisputedColour, EveryDecoderSeesTheInputsPixelsAndTheChunksStay) {
  for (const Disputed& c : disputed_files()) {
    SCOPED_TRACE(c.name);
    const auto libpng_in = libpng_rgba16(c.png);
    const auto raw_in = raw_reading_rgba16(c.png);
    ASSERT_TRUE(libpng_in && raw_in);
    ASSERT_NE(*libpng_in, *raw_in) << "the fixture shows no dispute";
    for (const bool force : {false, true}) {
      PngOptimiserOptions o = default_options();
      o.force = force;
      // Stripping is set to All so that the chunk comparison below shows PLTE and tRNS surviving
      // even that.
      o.strip.mode = ChunkStripping::Mode::All;
      const Bytes out = optimise_ok(c.png, o);
      EXPECT_LT(out.size(), c.png.size()) << "the image data is still recompressed";
      // An unreadable output gives nullopt, which differs from the input's reading and so fails as
      // well.
      EXPECT_EQ(libpng_rgba16(out), libpng_in);
      EXPECT_EQ(raw_reading_rgba16(out), raw_in);
      EXPECT_EQ(colour_chunks(out), colour_chunks(c.png));
    }
  }
}

}  // namespace
}  // namespace imgbind::png::optimise::testing
