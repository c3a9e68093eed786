/*
 * Writes PNG chunks into a byte vector and splits a compressed stream over several of them. The
 * length goes out first, so the caller must append exactly as many bytes as it gave to begin.
 */
#include "codec/png/chunk_writer.h"

#include <algorithm>

#include "common/bytes.h"

namespace imgbind::codec::png {

void ChunkWriter::put32(uint32_t v) {
  uint8_t b[4];
  store_u32be(b, v);
  out_.insert(out_.end(), b, b + 4);
}

void ChunkWriter::begin(uint32_t type, uint32_t length) {
  put32(length);
  // The CRC covers the type and payload but not the length.
  start_ = out_.size();
  put32(type);
}

void ChunkWriter::end() { put32(chunk_crc({out_.data() + start_, out_.size() - start_})); }

void ChunkWriter::chunk(uint32_t type, std::span<const uint8_t> data) {
  begin(type, static_cast<uint32_t>(data.size()));
  append(data);
  end();
}

void write_image_data(ChunkWriter& w, std::span<const std::span<const uint8_t>> stream,
                      size_t max_chunk) {
  uint64_t total = 0;
  for (auto p : stream) total += p.size();
  size_t piece = 0, offset = 0;
  while (total > 0) {
    const uint64_t length = std::min<uint64_t>(total, max_chunk);
    w.begin(kIdat, static_cast<uint32_t>(length));
    // Pieces of 3 and 5 bytes with a limit of 4 give chunks of 3 + 1 and 4 bytes.
    for (uint64_t left = length; left > 0;) {
      const size_t take = std::min<uint64_t>(left, stream[piece].size() - offset);
      w.append(stream[piece].subspan(offset, take));
      offset += take;
      left -= take;
      if (offset == stream[piece].size()) ++piece, offset = 0;
    }
    w.end();
    total -= length;
  }
}

uint64_t image_data_framing(uint64_t payload_bytes, size_t max_chunk) {
  // Each chunk adds 4 bytes each of length, type and CRC; 10 bytes in chunks of 4 need 3 chunks,
  // so 36.
  return 12 * ((payload_bytes + max_chunk - 1) / max_chunk);
}

}  // namespace imgbind::codec::png
