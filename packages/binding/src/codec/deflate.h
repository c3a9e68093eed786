#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "common/image.h"
#include "common/result.h"

struct libdeflate_compressor;

namespace imgbind::codec {

// The container around a deflate stream.
enum class DeflateFormat : uint8_t { Raw, Zlib, Gzip };

// Why a stream did not inflate; each caller words it in its own terms.
enum class InflateError : uint8_t {
  Corrupt,      // not a valid stream, or its checksum is wrong
  EndedEarly,   // valid, but shorter than the exact output asked for
  NoRoom,       // more output than the buffer holds
  OutOfMemory,  // no decompressor
};

// Inflates the whole stream into `out`; the bytes it produced.
Result<size_t, InflateError> inflate(DeflateFormat format, std::span<const uint8_t> in,
                                     std::span<uint8_t> out);

// Inflates into exactly `out`: a stream that ends before filling it is EndedEarly, and
// is reported as such before its checksum is looked at.
Result<Unit, InflateError> inflate_exact(DeflateFormat format, std::span<const uint8_t> in,
                                         std::span<uint8_t> out);

enum class DeflateError : uint8_t { OutOfMemory, NoRoom };

// A compressor at one of libdeflate's levels (0 stored, 1 to 12), reusable for any
// number of streams.
class Deflater {
 public:
  static Result<Deflater, DeflateError> create(int level);

  // The most that `in_bytes` can compress to.
  size_t bound(DeflateFormat format, size_t in_bytes) const;
  // The length of the stream written to `out`, or 0 when it does not fit.
  size_t compress(DeflateFormat format, std::span<const uint8_t> in, std::span<uint8_t> out);

 private:
  struct Free {
    void operator()(libdeflate_compressor* c) const;
  };
  std::unique_ptr<libdeflate_compressor, Free> compressor_;
};

// One zlib stream of `in` at `level` into `out`, which is resized to the worst case
// without being initialised: only the pages the stream reaches are touched. The
// compressor is released before returning. The length of the stream.
Result<size_t, DeflateError> zlib_compress_into(int level, std::span<const uint8_t> in,
                                                SampleVec<uint8_t>& out);

}  // namespace imgbind::codec
