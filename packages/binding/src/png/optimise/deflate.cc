/*
 * Compresses a whole block into a zlib stream with libdeflate, reporting failures as optimiser
 * errors. Both public functions share `compress`, and the size-only one builds the full stream and
 * discards it, so it costs the same time and memory.
 */
#include "png/optimise/deflate.h"

#include <libdeflate.h>

#include <memory>
#include <new>

namespace imgbind::png::optimise {

namespace {

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

OptResult<std::vector<uint8_t>> compress(std::span<const uint8_t> data, int level) {
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> c(libdeflate_alloc_compressor(level));
  // A null compressor is reported as running out of memory, the same error as a failed output
  // allocation below.
  if (!c) return out_of_memory();
  try {
    std::vector<uint8_t> out(libdeflate_zlib_compress_bound(c.get(), data.size()));
    const size_t n =
        libdeflate_zlib_compress(c.get(), data.data(), data.size(), out.data(), out.size());
    // libdeflate returns 0 when the output doesn't fit. The buffer has the worst-case size for
    // this input, so this isn't an ordinary outcome for poorly compressible data.
    if (n == 0) return opt_fail(OptimiserErrorKind::DeflatedDataTooLong);
    out.resize(n);
    return out;
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
}

}  // namespace

OptResult<std::vector<uint8_t>> zlib_compress(std::span<const uint8_t> data, int level) {
  return compress(data, level);
}

OptResult<size_t> zlib_compressed_size(std::span<const uint8_t> data, int level) {
  IMGBIND_ASSIGN_OR_RETURN(std::vector<uint8_t> out, compress(data, level));
  return out.size();
}

}  // namespace imgbind::png::optimise
