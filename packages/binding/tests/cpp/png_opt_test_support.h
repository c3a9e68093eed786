/*
 * Gives the optimiser tests their common tools: taking a file apart into chunks, turning a PNG
 * into comparable pixels, and running the optimiser with fixed defaults. Results of both decoders
 * pass through rgba16, so two files can be compared whatever colour type or depth each uses.
 * Decoding trouble comes back as nullopt, and optimiser errors as a gtest failure or as text.
 */
#pragma once

// Builders and checks shared by the PNG optimiser's tests: hand-made files, chunk
// listings, and the pixel comparison through both our decoder and libpng.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "codec/decoders.h"
#include "common/bytes.h"
#include "png/optimise/optimiser.h"
#include "png_builder.h"
#include "png_reference.h"

namespace imgbind::png::optimise::testing {

using imgbind::testing::png_files::Bytes;
using imgbind::testing::png_files::fctl;
using imgbind::testing::png_files::ihdr;
using imgbind::testing::png_files::minimal_png;
using imgbind::testing::png_files::PngBuilder;
using imgbind::testing::png_files::put_be32;
using imgbind::testing::png_files::seq;
using imgbind::testing::png_files::zlib;

struct ChunkEntry {
  std::string type;
  Bytes data;
};

// The chunks of a well-formed file, in order.
inline std::vector<ChunkEntry> list_chunks(const Bytes& png) {
  std::vector<ChunkEntry> out;
  // Starts after the 8-byte signature. A chunk takes 12 bytes besides its data, for length, type
  // and CRC, and the CRC is stepped over unchecked. A 13-byte IHDR moves pos from 8 to 33.
  for (size_t pos = 8; pos + 12 <= png.size();) {
    const uint32_t length = load_u32be(png.data() + pos);
    ChunkEntry e;
    e.type.assign(reinterpret_cast<const char*>(png.data() + pos + 4), 4);
    e.data.assign(png.begin() + pos + 8, png.begin() + pos + 8 + length);
    out.push_back(std::move(e));
    pos += 12 + length;
  }
  return out;
}

inline std::vector<std::string> chunk_names(const Bytes& png) {
  std::vector<std::string> out;
  for (const auto& c : list_chunks(png)) out.push_back(c.type);
  return out;
}

inline bool has_chunk(const Bytes& png, const std::string& type) {
  for (const auto& c : list_chunks(png)) {
    if (c.type == type) return true;
  }
  return false;
}

// Colour type and bit depth as written in IHDR.
struct Format {
  int color = -1;
  int depth = -1;
  bool interlaced = false;
  bool operator==(const Format&) const = default;
};

inline Format format_of(const Bytes& png) {
  // Signature, chunk length and type take 16 bytes and the two dimensions 8, which puts depth at
  // 24, colour type at 25 and interlace at 28. A shorter file yields -1, a value no header byte
  // can give.
  if (png.size() < 29) return {};
  return {png[25], png[24], png[28] == 1};
}

// Pixels as 16-bit RGBA, whatever the layout.
inline std::vector<uint16_t> rgba16(ColorType layout, const uint8_t* p, uint64_t pixels) {
  const unsigned channels = channel_count(layout), bytes = bytes_per_sample(layout);
  auto at = [&](uint64_t i) -> uint16_t {
    // Multiplying by 257 repeats the byte: 0xAB becomes 0xABAB and 255 becomes 65535. A picture
    // stored at 16 bits and its exact 8-bit reduction therefore compare equal.
    if (bytes == 1) return uint16_t(p[i] * 257);
    uint16_t v;
    // Copied instead of read through a cast pointer, as p need not be aligned for 16-bit access.
    std::memcpy(&v, p + 2 * i, 2);
    return v;
  };
  std::vector<uint16_t> out(pixels * 4);
  for (uint64_t i = 0; i < pixels; ++i) {
    const uint64_t s = i * channels;
    const bool gray = channels < 3;
    out[4 * i] = at(s);
    out[4 * i + 1] = gray ? at(s) : at(s + 1);
    out[4 * i + 2] = gray ? at(s) : at(s + 2);
    // A layout without alpha counts as opaque, so dropping an alpha channel that is opaque
    // throughout is no difference.
    out[4 * i + 3] = channels == 2 ? at(s + 1) : channels == 4 ? at(s + 3) : 0xFFFF;
  }
  return out;
}

inline std::optional<std::vector<uint16_t>> ours_rgba16(const Bytes& png) {
  codec::Limits limits;
  auto image = codec::decode_png(png, limits);
  if (!image.ok()) return std::nullopt;
  return rgba16(image->layout, static_cast<const uint8_t*>(image->data()),
                uint64_t(image->width) * image->height);
}

inline std::optional<std::vector<uint16_t>> libpng_rgba16(const Bytes& png) {
  auto image = imgbind::testing::libpng_decode(png);
  if (!image) return std::nullopt;
  return rgba16(image->layout, image->bytes.data(), uint64_t(image->width) * image->height);
}

// The output shows the input's pixels to both decoders.
inline void expect_same_pixels(const Bytes& input, const Bytes& output) {
  // libpng's reading of the input is the reference for both decoders. A failed ASSERT leaves this
  // helper alone; the calling test carries on after it.
  const auto want = libpng_rgba16(input);
  ASSERT_TRUE(want) << "libpng cannot read the input";
  const auto ours = ours_rgba16(output);
  const auto theirs = libpng_rgba16(output);
  ASSERT_TRUE(ours) << "our decoder cannot read the output";
  ASSERT_TRUE(theirs) << "libpng cannot read the output";
  EXPECT_TRUE(*ours == *want) << "our decoder sees other pixels";
  EXPECT_TRUE(*theirs == *want) << "libpng sees other pixels";
}

inline PngOptimiserOptions default_options() {
  PngOptimiserOptions o = make_default_optimiser_options();
  o.filters = default_row_filter_set();
  o.strip.mode = ChunkStripping::Mode::Safe;
  return o;
}

inline Bytes optimise_ok(const Bytes& input, const PngOptimiserOptions& options) {
  auto out = optimise_png_in_memory(input, options);
  // ASSERT cannot be used in a function that returns a value, so the failure is recorded and the
  // caller goes on with an empty file.
  EXPECT_TRUE(out.ok()) << (out.ok() ? "" : optimiser_error_text(out.error()));
  return out.ok() ? out.value() : Bytes();
}

inline std::string error_text_of(const Bytes& input, const PngOptimiserOptions& options) {
  auto out = optimise_png_in_memory(input, options);
  return out.ok() ? "(no error)" : optimiser_error_text(out.error());
}

}  // namespace imgbind::png::optimise::testing
