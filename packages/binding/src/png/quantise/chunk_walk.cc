/*
 * Finds the first IDAT of a PNG file while vetting what stands before it. walk_to_image_data
 * checks the signature, then loops over a ChunkReader: a chunk that cannot be framed is explained
 * by framing_error, an IDAT ends the walk, and any other goes to HeaderWalk. HeaderWalk carries
 * the header, the palette flag and the chunk order from one chunk to the next, so chunks must
 * reach it in file order. The first failure ends the walk.
 */
#include "png/quantise/chunk_walk.h"

#include <algorithm>
#include <optional>
#include <string>

#include "codec/png/chunks.h"
#include "common/bytes.h"
#include "png/quantise/ancillary_checks.h"
#include "png/quantise/chunk_order.h"
#include "png/quantise/header_checks.h"

namespace imgbind::png::quantise {

namespace {

using codec::png::Chunk;
using codec::png::ColorKind;
using codec::png::kSignature;

Failure<FrameReadError> refuse(std::string text) { return {info_error(std::move(text))}; }

Result<Unit, FrameReadError> check_signature(std::span<const uint8_t> file) {
  // Compares only the bytes present: four correct bytes report the end of the file, while one
  // wrong byte reports a bad signature.
  const size_t n = std::min(file.size(), kSignature.size());
  if (!std::equal(file.begin(), file.begin() + n, kSignature.begin())) {
    return refuse("Invalid PNG signature.");
  }
  if (n < kSignature.size()) return refuse(kEndOfFile);
  return Unit{};
}

bool is_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Why the chunk at the start of `rest` could not be framed.
FrameReadError framing_error(std::span<const uint8_t> rest) {
  // A chunk starts with a 4-byte length and a 4-byte type; with fewer than 8 bytes neither test
  // below could read its field.
  if (rest.size() < 8) return info_error(kEndOfFile);
  if (!std::all_of(rest.begin() + 4, rest.begin() + 8, is_letter)) {
    return info_error("Invalid chunk type.");
  }
  // Image data cut short is a frame error, not an info error, and this is decided before the size
  // limit is considered.
  if (load_u32be(rest.data() + 4) == codec::png::kIdat) {
    return frame_error(kShortImageData);
  }
  if (load_u32be(rest.data()) > kChunkLimit) return info_error("limits are exceeded");
  return info_error(kEndOfFile);
}

// The chunks from IHDR up to the image data.
class HeaderWalk {
 public:
  Result<Unit, FrameReadError> take(const Chunk& chunk) {
    if (!seen_header_ && chunk.type != codec::png::kIhdr) return refuse("IHDR chunk is missing.");
    // The order of these tests decides which text a chunk with several faults gets: size, then
    // CRC, then position, then content.
    if (chunk.data.size() > kChunkLimit) return refuse("limits are exceeded");
    const uint32_t crc = computed_crc(chunk);
    if (crc != chunk.stored_crc) return refuse(crc_error_text(chunk, crc));
    // Must run before the switch, since take_header and take_palette update the context that the
    // order check reads.
    if (auto misplaced = order_.take(chunk, context_)) return refuse(std::move(*misplaced));
    switch (chunk.type) {
      case codec::png::kIhdr:
        return take_header(chunk);
      case codec::png::kPlte:
        return take_palette(chunk);
      case codec::png::kIend:
        return refuse("IDAT or fdAT chunk is missing.");
      default:
        if (chunk.is_critical()) return refuse("Unknown critical chunk " + chunk.name() + ".");
        if (auto bad = check_ancillary_content(chunk, context_)) return refuse(std::move(*bad));
        return Unit{};
    }
  }

  // Called in place of `take` when an IDAT is reached; an indexed image must have shown its
  // palette by now.
  Result<Unit, FrameReadError> at_image_data() const {
    if (!seen_header_) return refuse("IHDR chunk is missing.");
    if (context_.header.color == ColorKind::Palette && !context_.seen_palette) {
      return refuse("Missing palette of indexed image.");
    }
    return Unit{};
  }

 private:
  Result<Unit, FrameReadError> take_header(const Chunk& chunk) {
    auto header = check_header(chunk.data);
    if (!header.ok()) return refuse(std::move(header).error());
    context_.header = header.value();
    seen_header_ = true;
    return Unit{};
  }

  // An unusable palette matters only where the pixels are indices; elsewhere it is a
  // suggestion that nothing here reads.
  Result<Unit, FrameReadError> take_palette(const Chunk& chunk) {
    const size_t length = chunk.data.size();
    const bool usable = length > 0 && length % 3 == 0 && length <= 256 * 3;
    if (!usable && context_.header.color == ColorKind::Palette) {
      return refuse("Invalid PLTE chunk length " + std::to_string(length) + ".");
    }
    // Also set for an unusable palette in an image that is not indexed; the flag records presence,
    // not validity.
    context_.seen_palette = true;
    return Unit{};
  }

  ChunkContext context_;
  ChunkOrder order_;
  bool seen_header_ = false;
};

}  // namespace

Result<size_t, FrameReadError> walk_to_image_data(std::span<const uint8_t> file) {
  IMGBIND_RETURN_IF_ERROR(check_signature(file));
  const auto chunks = file.subspan(kSignature.size());
  codec::png::ChunkReader reader(chunks);
  HeaderWalk walk;
  for (;;) {
    // Taken before next() moves the reader, so it marks the chunk's start both for framing_error
    // and for the result.
    const size_t at = reader.position();
    auto next = reader.next();
    if (!next.ok()) return Failure<FrameReadError>{framing_error(chunks.subspan(at))};
    // The reader ran out of chunks without meeting an IDAT or an IEND.
    if (!next.value()) return refuse(kEndOfFile);
    const Chunk& chunk = *next.value();
    // Tested ahead of walk.take, so the CRC, size limit and order checks there do not apply to the
    // IDAT itself.
    if (chunk.type == codec::png::kIdat) {
      IMGBIND_RETURN_IF_ERROR(walk.at_image_data());
      // `at` counts from after the signature. With a 25-byte IHDR chunk directly followed by IDAT,
      // the result is 8 + 25 = 33.
      return kSignature.size() + at;
    }
    IMGBIND_RETURN_IF_ERROR(walk.take(chunk));
  }
}

}  // namespace imgbind::png::quantise
