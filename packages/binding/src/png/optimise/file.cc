/*
 * Splits a PNG file into its IHDR payload and the list of chunks up to IEND, without decoding
 * them. Payloads are spans into the caller's bytes, so those must outlive the `PngFile`. Once an
 * IDAT has been read, a framing problem only sets `truncated`, while a bad CRC still fails.
 */
#include "png/optimise/file.h"

#include "common/bytes.h"

namespace imgbind::png::optimise {

namespace {

using codec::png::ChunkReader;

// The reader refuses a chunk either because the file ends inside it or because its
// framing is nonsense; only the first is truncation.
OptimiserError framing_error(std::span<const uint8_t> chunks, size_t pos) {
  const size_t left = chunks.size() - pos;
  // A chunk takes 12 bytes besides its payload: length, type and CRC. With 100 bytes left, a
  // length of 89 runs past the end and is truncation.
  if (left < 12) return {OptimiserErrorKind::TruncatedData};
  const uint32_t length = load_u32be(chunks.data() + pos);
  if (length <= codec::png::kMaxChunkLength && length > left - 12)
    return {OptimiserErrorKind::TruncatedData};
  return {OptimiserErrorKind::InvalidData};
}

}  // namespace

OptResult<PngFile> read_png_file(std::span<const uint8_t> bytes, bool check_crc) {
  if (bytes.size() < codec::png::kSignature.size())
    return opt_fail(OptimiserErrorKind::TruncatedData);
  if (!codec::png::has_signature(bytes)) return opt_fail(OptimiserErrorKind::NotPng);
  const std::span<const uint8_t> body = bytes.subspan(codec::png::kSignature.size());
  ChunkReader reader(body);
  PngFile file;
  bool seen_ihdr = false;
  bool seen_idat = false;
  for (;;) {
    // Taken before `next()`, so that a framing error is judged from the start of the failing
    // chunk.
    const size_t pos = reader.position();
    auto next = reader.next();
    if (!next.ok() || !next.value()) {
      if (seen_idat) {
        file.truncated = true;
        break;
      }
      if (!next.ok()) return Failure<OptimiserError>{framing_error(body, pos)};
      return opt_fail(OptimiserErrorKind::TruncatedData);  // no IEND
    }
    const codec::png::Chunk& c = *next.value();
    if (check_crc && !codec::png::crc_matches(c)) return crc_mismatch(c.name());
    if (!seen_ihdr) {
      if (c.type != codec::png::kIhdr) return chunk_missing("IHDR");
      file.ihdr = c.data;
      seen_ihdr = true;
      continue;
    }
    if (c.type == codec::png::kIend) break;
    if (c.type == codec::png::kIhdr) return opt_fail(OptimiserErrorKind::InvalidData);
    // `seen_idat` changes after the push, so the first IDAT itself has `after_idat` false and a
    // second one has it true.
    file.chunks.push_back({c.type, c.data, seen_idat});
    seen_idat = seen_idat || c.type == codec::png::kIdat;
  }
  return file;
}

}  // namespace imgbind::png::optimise
