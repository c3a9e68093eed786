#pragma once

// Hand-made PNG files, chunk by chunk.

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace imgbind::testing::png_files {

using Bytes = std::vector<uint8_t>;

inline void put_be32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// The signature, then whatever chunks are added, each with its CRC (or a damaged one).
struct PngBuilder {
  Bytes bytes = Bytes(8);

  // Copied in rather than brace-initialised: GCC 12 warns falsely on the braced form.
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
                  uint8_t interlace = 0, uint8_t compression = 0, uint8_t filter = 0) {
  Bytes out;
  put_be32(out, width);
  put_be32(out, height);
  out.insert(out.end(), {depth, color, compression, filter, interlace});
  return out;
}

// A file of IHDR, one IDAT chunk and IEND.
inline Bytes minimal_png(const Bytes& header, const Bytes& image_data,
                         bool damage_idat_crc = false) {
  return PngBuilder()
      .chunk("IHDR", header)
      .chunk("IDAT", image_data, damage_idat_crc)
      .chunk("IEND", {})
      .bytes;
}

// A frame chunk payload: its sequence number, then `rest`.
inline Bytes seq(uint32_t n, const Bytes& rest = {}) {
  Bytes out(4 + rest.size());
  store_u32be(out.data(), n);
  std::copy(rest.begin(), rest.end(), out.begin() + 4);
  return out;
}

// The fcTL of frame `n`: side x side at the origin, shown for 1/1 s, neither disposed nor
// blended.
inline Bytes fctl(uint32_t n, uint32_t side) {
  Bytes d = seq(n);
  for (uint32_t v : {side, side, 0u, 0u}) put_be32(d, v);
  for (uint8_t v : {0, 1, 0, 1, 0, 0}) d.push_back(v);
  return d;
}

inline Bytes zlib(const Bytes& raw, int level = 6) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  Bytes out(libdeflate_zlib_compress_bound(c, raw.size()));
  out.resize(libdeflate_zlib_compress(c, raw.data(), raw.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

}  // namespace imgbind::testing::png_files
