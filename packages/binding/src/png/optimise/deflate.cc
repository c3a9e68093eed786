#include "png/optimise/deflate.h"

#include <libdeflate.h>

#include <cstddef>
#include <memory>
#include <new>

#include "common/image.h"

namespace imgbind::png::optimise {

namespace {

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// The worst-case output goes to an uninitialised buffer, whose pages are touched only as
// far as the stream reaches; trials only want the size.
OptResult<size_t> compress(std::span<const uint8_t> data, int level, SampleVec<uint8_t>& out) {
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> c(libdeflate_alloc_compressor(level));
  if (!c) return out_of_memory();
  try {
    out.resize(libdeflate_zlib_compress_bound(c.get(), data.size()));
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
  const size_t n =
      libdeflate_zlib_compress(c.get(), data.data(), data.size(), out.data(), out.size());
  if (n == 0) return opt_fail(OptimiserErrorKind::DeflatedDataTooLong);
  return n;
}

}  // namespace

OptResult<std::vector<uint8_t>> zlib_compress(std::span<const uint8_t> data, int level) {
  SampleVec<uint8_t> scratch;
  IMGBIND_ASSIGN_OR_RETURN(const size_t n, compress(data, level, scratch));
  try {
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
