#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "codec/image_error.h"

namespace imgbind::codec::png {

inline constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool has_signature(std::span<const uint8_t> file);

// A chunk type as its four name bytes read big-endian, so constants compare as integers.
constexpr uint32_t chunk_type(const char (&name)[5]) {
  return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
         uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3]));
}

// "IHDR" from chunk_type("IHDR").
std::string chunk_name(uint32_t type);

// The longest payload a chunk may have.
inline constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;

// The CRC of a chunk's type bytes followed by its payload.
uint32_t chunk_crc(std::span<const uint8_t> type_and_payload);

inline constexpr uint32_t kIhdr = chunk_type("IHDR");
inline constexpr uint32_t kPlte = chunk_type("PLTE");
inline constexpr uint32_t kIdat = chunk_type("IDAT");
inline constexpr uint32_t kIend = chunk_type("IEND");
inline constexpr uint32_t kTrns = chunk_type("tRNS");

struct Chunk {
  uint32_t type = 0;
  std::span<const uint8_t> data;  // the payload, in place in the file
  uint32_t stored_crc = 0;
  size_t offset = 0;  // of the length field, from the start of the reader's bytes

  // Critical chunks have an upper-case first letter.
  bool is_critical() const { return (type & 0x20000000u) == 0; }
  // Length, type, payload and CRC.
  size_t total_size() const { return data.size() + 12; }
  std::string name() const { return chunk_name(type); }
};

// The CRC that the chunk's type and payload actually have.
uint32_t computed_crc(const Chunk& chunk);
inline bool crc_matches(const Chunk& chunk) { return computed_crc(chunk) == chunk.stored_crc; }

// Walks a chunk sequence in place. Checks the framing only (lengths, type letters);
// CRCs are left to the caller, which knows which chunks it trusts.
class ChunkReader {
 public:
  // Reads the chunks that start right at `chunks`.
  explicit ChunkReader(std::span<const uint8_t> chunks) : bytes_(chunks) {}

  // A reader over the chunks of a whole file, after its signature.
  static CodecResult<ChunkReader> open(std::span<const uint8_t> file);

  // The next chunk; nothing once the bytes end exactly at a chunk boundary.
  CodecResult<std::optional<Chunk>> next();

  size_t position() const { return pos_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

}  // namespace imgbind::codec::png
