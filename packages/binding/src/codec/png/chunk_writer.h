#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/png/chunks.h"

namespace imgbind::codec::png {

// Appends chunks (length, type, payload, CRC) to a byte vector; a payload may be given in
// pieces between begin and end. Appending throws std::bad_alloc when the vector cannot
// grow, which reserving the final size first rules out.
class ChunkWriter {
 public:
  explicit ChunkWriter(std::vector<uint8_t>& out) : out_(out) {}

  void begin(uint32_t type, uint32_t length);
  void append(std::span<const uint8_t> data) { out_.insert(out_.end(), data.begin(), data.end()); }
  void end();

  void chunk(uint32_t type, std::span<const uint8_t> data);

 private:
  void put32(uint32_t v);

  std::vector<uint8_t>& out_;
  size_t start_ = 0;
};

// One zlib stream, given in pieces, as IDAT chunks of at most `max_chunk` bytes each; the
// pieces are joined across chunk borders.
void write_image_data(ChunkWriter& w, std::span<const std::span<const uint8_t>> stream,
                      size_t max_chunk = kMaxChunkLength);

// The bytes of the chunk framing around `payload_bytes` split into chunks of `max_chunk`.
uint64_t image_data_framing(uint64_t payload_bytes, size_t max_chunk = kMaxChunkLength);

}  // namespace imgbind::codec::png
