/*
 * Splits PNG bytes into chunks without copying them. open() checks the signature and hands the
 * bytes after it to a reader, and every call of next() checks the framing of one chunk before
 * returning it. A chunk's data points into those bytes, so they must outlive it.
 */
#include "codec/png/chunks.h"

#include <libdeflate.h>

#include <algorithm>

#include "codec/png/errors.h"
#include "common/bytes.h"

namespace imgbind::codec::png {

namespace {

bool is_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool has_signature(std::span<const uint8_t> file) {
  return file.size() >= kSignature.size() &&
         std::equal(kSignature.begin(), kSignature.end(), file.begin());
}

std::string chunk_name(uint32_t type) {
  return {char(type >> 24), char(type >> 16), char(type >> 8), char(type)};
}

uint32_t chunk_crc(std::span<const uint8_t> type_and_payload) {
  return libdeflate_crc32(0, type_and_payload.data(), type_and_payload.size());
}

// Works only for a chunk whose data lies inside its file bytes, as next() builds it.
uint32_t computed_crc(const Chunk& chunk) {
  // The type bytes sit just before the payload.
  return chunk_crc({chunk.data.data() - 4, chunk.data.size() + 4});
}

CodecResult<ChunkReader> ChunkReader::open(std::span<const uint8_t> file) {
  if (!has_signature(file)) return fail(png_error("invalid signature"));
  return ChunkReader(file.subspan(kSignature.size()));
}

CodecResult<std::optional<Chunk>> ChunkReader::next() {
  const size_t left = bytes_.size() - pos_;
  if (left == 0) return std::optional<Chunk>();
  if (left < 12) return fail(png_error("truncated chunk"));
  const uint8_t* p = bytes_.data() + pos_;
  const uint32_t length = load_u32be(p);
  if (length > kMaxChunkLength) return fail(png_error("invalid chunk length"));
  if (!std::all_of(p + 4, p + 8, is_letter)) return fail(png_error("invalid chunk type"));
  // left is at least 12 here, so the subtraction cannot wrap. With 20 bytes left, a length of 8
  // passes and 9 fails.
  if (length > left - 12) return fail(png_error("truncated chunk"));

  Chunk chunk;
  chunk.type = load_u32be(p + 4);
  chunk.data = bytes_.subspan(pos_ + 8, length);
  chunk.stored_crc = load_u32be(p + 8 + length);
  chunk.offset = pos_;
  // Moves on only after every check, so a call after an error meets the same chunk again.
  pos_ += chunk.total_size();
  return std::optional<Chunk>(chunk);
}

}  // namespace imgbind::codec::png
