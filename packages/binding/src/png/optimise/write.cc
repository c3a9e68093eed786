/*
 * Serialises prepared parts into the bytes of a PNG file. write_png appends to one vector through
 * ChunkWriter, which frames each payload with its length, type and CRC. It goes over the ancillary
 * list three times, placing chunks ahead of PLTE, between the palette data and IDAT, or after
 * IDAT. The three tests exclude one another and together cover the list, so each chunk is written
 * once and keeps its order within its group.
 */
#include "png/optimise/write.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <new>

#include "codec/png/chunks.h"
#include "png/optimise/file.h"

namespace imgbind::png::optimise {

namespace {

constexpr std::array<uint32_t, 6> kBeforePalette = {chunk_type("cHRM"), chunk_type("gAMA"),
                                                    chunk_type("iCCP"), chunk_type("sBIT"),
                                                    chunk_type("sRGB"), chunk_type("cICP")};
// PNG limits a chunk length to 2^31 - 1, so a longer stream has to be split over several IDAT
// chunks.
constexpr size_t kMaxChunk = 0x7FFFFFFF;

bool before_palette(const OutChunk& c) {
  return !c.after_idat &&
         std::find(kBeforePalette.begin(), kBeforePalette.end(), c.type) != kBeforePalette.end();
}

// One begin, any number of appends and one end make a chunk. The length is written first, so the
// appended bytes must add up to what begin was given. The vector is borrowed and has to outlive
// the writer.
class ChunkWriter {
 public:
  explicit ChunkWriter(std::vector<uint8_t>& out) : out_(out) {}

  void begin(uint32_t type, uint64_t length) {
    put32(uint32_t(length));
    // The CRC covers the type and the data but not the length, so its range starts here. An index
    // survives a reallocation of the vector, which a pointer would not.
    start_ = out_.size();
    put32(type);
  }
  void append(std::span<const uint8_t> data) { out_.insert(out_.end(), data.begin(), data.end()); }
  void end() { put32(libdeflate_crc32(0, out_.data() + start_, out_.size() - start_)); }

  void chunk(uint32_t type, std::span<const uint8_t> data) {
    begin(type, data.size());
    append(data);
    end();
  }

  void put32(uint32_t v) {
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    out_.insert(out_.end(), b, b + 4);
  }

 private:
  std::vector<uint8_t>& out_;
  size_t start_ = 0;
};

// Integers are big-endian. The two fixed zeros are the compression and filter methods, for which
// PNG defines only 0.
std::array<uint8_t, 13> ihdr_payload(const codec::png::Header& h) {
  return {uint8_t(h.width >> 24),
          uint8_t(h.width >> 16),
          uint8_t(h.width >> 8),
          uint8_t(h.width),
          uint8_t(h.height >> 24),
          uint8_t(h.height >> 16),
          uint8_t(h.height >> 8),
          uint8_t(h.height),
          h.bit_depth,
          uint8_t(h.color),
          0,
          0,
          uint8_t(h.interlaced ? 1 : 0)};
}

// The stream in chunks of at most kMaxChunk bytes, pieces joined across chunk borders.
void write_image_data(ChunkWriter& w, std::span<const std::span<const uint8_t>> pieces) {
  uint64_t total = 0;
  for (auto p : pieces) total += p.size();
  size_t piece = 0, offset = 0;
  // Chunks and pieces advance independently. If the limit were 4, pieces of 3 and 5 bytes would
  // give one chunk of 3 + 1 bytes and one of 4. A total of zero writes no IDAT.
  while (total > 0) {
    const uint64_t length = std::min<uint64_t>(total, kMaxChunk);
    w.begin(chunk_type("IDAT"), length);
    for (uint64_t left = length; left > 0;) {
      const size_t take = std::min<uint64_t>(left, pieces[piece].size() - offset);
      w.append(pieces[piece].subspan(offset, take));
      offset += take;
      left -= take;
      // This also steps over an empty piece, for which take is 0; without it the loop would never
      // end.
      if (offset == pieces[piece].size()) ++piece, offset = 0;
    }
    w.end();
    total -= length;
  }
}

}  // namespace

OptResult<std::vector<uint8_t>> write_png(const PngParts& parts) {
  try {
    std::vector<uint8_t> out(codec::png::kSignature.begin(), codec::png::kSignature.end());
    ChunkWriter w(out);
    w.chunk(chunk_type("IHDR"), ihdr_payload(parts.header));
    for (const OutChunk& c : parts.ancillary) {
      if (before_palette(c)) w.chunk(c.type, c.data);
    }
    if (!parts.palette.empty()) w.chunk(chunk_type("PLTE"), parts.palette);
    if (!parts.transparency.empty()) w.chunk(chunk_type("tRNS"), parts.transparency);
    for (const OutChunk& c : parts.ancillary) {
      if (!c.after_idat && !before_palette(c)) w.chunk(c.type, c.data);
    }
    write_image_data(w, parts.image_data);
    for (const OutChunk& c : parts.ancillary) {
      if (c.after_idat) w.chunk(c.type, c.data);
    }
    w.chunk(chunk_type("IEND"), {});
    return out;
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
}

}  // namespace imgbind::png::optimise
