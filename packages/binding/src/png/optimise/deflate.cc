/*
 * Wraps the shared zlib compressor for the optimiser and turns its errors into optimiser errors.
 * Both public functions do the full compression into a scratch buffer; one copies out the stream
 * and the other reports only its length.
 */
#include "png/optimise/deflate.h"

#include <cstddef>
#include <new>

#include "codec/deflate.h"
#include "common/image.h"

namespace imgbind::png::optimise {

namespace {

// The compressor's failures in the optimiser's words.
OptResult<size_t> compress(std::span<const uint8_t> data, int level, SampleVec<uint8_t>& out) {
  auto n = codec::zlib_compress_into(level, data, out);
  if (n.ok()) return n.value();
  if (n.error() == codec::DeflateError::OutOfMemory) return out_of_memory();
  return opt_fail(OptimiserErrorKind::DeflatedDataTooLong);
}

}  // namespace

OptResult<std::vector<uint8_t>> zlib_compress(std::span<const uint8_t> data, int level) {
  SampleVec<uint8_t> scratch;
  IMGBIND_ASSIGN_OR_RETURN(const size_t n, compress(data, level, scratch));
  try {
    // Only the first `n` bytes of the scratch buffer belong to the stream.
    return std::vector<uint8_t>(scratch.begin(), scratch.begin() + static_cast<ptrdiff_t>(n));
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
}

OptResult<size_t> zlib_compressed_size(std::span<const uint8_t> data, int level) {
  SampleVec<uint8_t> scratch;
  return compress(data, level, scratch);
}

}  // namespace imgbind::png::optimise
