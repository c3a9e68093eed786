#pragma once

// Builders and checks shared by the PNG optimiser's tests: hand-made files, chunk
// listings, and the pixel comparison through both our decoder and libpng.

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "codec/decoders.h"
#include "png/optimise/optimiser.h"
#include "png_reference.h"

namespace imgbind::png::optimise::testing {

using Bytes = std::vector<uint8_t>;

inline void put_be32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

inline uint32_t get_be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

struct PngBuilder {
  Bytes bytes = Bytes(8);

  PngBuilder() {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::memcpy(bytes.data(), kSignature, 8);
  }

  PngBuilder& chunk(const std::string& type, const Bytes& data, bool damage_crc = false) {
    put_be32(bytes, uint32_t(data.size()));
    const size_t start = bytes.size();
    bytes.insert(bytes.end(), type.begin(), type.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    const uint32_t crc = libdeflate_crc32(0, bytes.data() + start, data.size() + 4);
    put_be32(bytes, damage_crc ? ~crc : crc);
    return *this;
  }
};

inline Bytes ihdr(uint32_t width, uint32_t height, uint8_t depth, uint8_t color,
                  uint8_t interlace = 0) {
  Bytes out;
  put_be32(out, width);
  put_be32(out, height);
  out.insert(out.end(), {depth, color, 0, 0, interlace});
  return out;
}

inline Bytes zlib(const Bytes& raw, int level = 6) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  Bytes out(libdeflate_zlib_compress_bound(c, raw.size()));
  out.resize(libdeflate_zlib_compress(c, raw.data(), raw.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

struct ChunkEntry {
  std::string type;
  Bytes data;
};

// The chunks of a well-formed file, in order.
inline std::vector<ChunkEntry> list_chunks(const Bytes& png) {
  std::vector<ChunkEntry> out;
  for (size_t pos = 8; pos + 12 <= png.size();) {
    const uint32_t length = get_be32(png.data() + pos);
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
  if (png.size() < 29) return {};
  return {png[25], png[24], png[28] == 1};
}

// Pixels as 16-bit RGBA, whatever the layout.
inline std::vector<uint16_t> rgba16(ColorType layout, const uint8_t* p, uint64_t pixels) {
  const unsigned channels = channel_count(layout), bytes = bytes_per_sample(layout);
  auto at = [&](uint64_t i) -> uint16_t {
    if (bytes == 1) return uint16_t(p[i] * 257);
    uint16_t v;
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
  EXPECT_TRUE(out.ok()) << (out.ok() ? "" : optimiser_error_text(out.error()));
  return out.ok() ? out.value() : Bytes();
}

inline std::string error_text_of(const Bytes& input, const PngOptimiserOptions& options) {
  auto out = optimise_png_in_memory(input, options);
  return out.ok() ? "(no error)" : optimiser_error_text(out.error());
}

}  // namespace imgbind::png::optimise::testing
