/*
 * Wraps libdeflate's whole-buffer calls and turns its results into this codec's error values. Both
 * inflate functions go through inflate_into, which creates a decompressor for the one call, and
 * run picks the libdeflate function for the container. In the other direction a Deflater owns a
 * compressor: bound gives the size to allocate and compress then fills it, the sequence
 * zlib_compress_into carries out for a single stream.
 */
#include "codec/deflate.h"

#include <libdeflate.h>

#include <new>
#include <stdexcept>

namespace imgbind::codec {

namespace {

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Success must be filtered out before this call, since the default branch would report it as
// Corrupt.
InflateError inflate_error(libdeflate_result result) {
  switch (result) {
    case LIBDEFLATE_SHORT_OUTPUT:
      return InflateError::EndedEarly;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
      return InflateError::NoRoom;
    default:
      return InflateError::Corrupt;
  }
}

libdeflate_result run(libdeflate_decompressor* d, DeflateFormat format, std::span<const uint8_t> in,
                      std::span<uint8_t> out, size_t* produced) {
  switch (format) {
    case DeflateFormat::Raw:
      return libdeflate_deflate_decompress(d, in.data(), in.size(), out.data(), out.size(),
                                           produced);
    case DeflateFormat::Zlib:
      return libdeflate_zlib_decompress(d, in.data(), in.size(), out.data(), out.size(), produced);
    case DeflateFormat::Gzip:
      return libdeflate_gzip_decompress(d, in.data(), in.size(), out.data(), out.size(), produced);
  }
  // Reached only by a value outside the enumerators, which inflate_error then maps to Corrupt.
  return LIBDEFLATE_BAD_DATA;
}

// With `produced` null libdeflate wants the output filled exactly.
Result<Unit, InflateError> inflate_into(DeflateFormat format, std::span<const uint8_t> in,
                                        std::span<uint8_t> out, size_t* produced) {
  std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d(libdeflate_alloc_decompressor());
  if (!d) return fail(InflateError::OutOfMemory);
  const libdeflate_result result = run(d.get(), format, in, out, produced);
  if (result != LIBDEFLATE_SUCCESS) return fail(inflate_error(result));
  return Unit{};
}

}  // namespace

// The output may be larger than the stream needs, and only the returned count of bytes is
// meaningful. A 60-byte result in a 100-byte buffer returns 60 here, while inflate_exact fails
// with EndedEarly.
Result<size_t, InflateError> inflate(DeflateFormat format, std::span<const uint8_t> in,
                                     std::span<uint8_t> out) {
  size_t produced = 0;
  IMGBIND_RETURN_IF_ERROR(inflate_into(format, in, out, &produced));
  return produced;
}

Result<Unit, InflateError> inflate_exact(DeflateFormat format, std::span<const uint8_t> in,
                                         std::span<uint8_t> out) {
  return inflate_into(format, in, out, nullptr);
}

void Deflater::Free::operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }

Result<Deflater, DeflateError> Deflater::create(int level) {
  Deflater out;
  out.compressor_.reset(libdeflate_alloc_compressor(level));
  // libdeflate returns null for a level it does not support as well as for a failed allocation, so
  // both arrive as OutOfMemory.
  if (!out.compressor_) return fail(DeflateError::OutOfMemory);
  return out;
}

// The bound holds for one format and input length; a buffer sized for Raw can be too small for
// Zlib or Gzip, which add a header and a checksum.
size_t Deflater::bound(DeflateFormat format, size_t in_bytes) const {
  switch (format) {
    case DeflateFormat::Raw:
      return libdeflate_deflate_compress_bound(compressor_.get(), in_bytes);
    case DeflateFormat::Zlib:
      return libdeflate_zlib_compress_bound(compressor_.get(), in_bytes);
    case DeflateFormat::Gzip:
      return libdeflate_gzip_compress_bound(compressor_.get(), in_bytes);
  }
  return 0;
}

size_t Deflater::compress(DeflateFormat format, std::span<const uint8_t> in,
                          std::span<uint8_t> out) {
  switch (format) {
    case DeflateFormat::Raw:
      return libdeflate_deflate_compress(compressor_.get(), in.data(), in.size(), out.data(),
                                         out.size());
    case DeflateFormat::Zlib:
      return libdeflate_zlib_compress(compressor_.get(), in.data(), in.size(), out.data(),
                                      out.size());
    case DeflateFormat::Gzip:
      return libdeflate_gzip_compress(compressor_.get(), in.data(), in.size(), out.data(),
                                      out.size());
  }
  return 0;
}

Result<size_t, DeflateError> zlib_compress_into(int level, std::span<const uint8_t> in,
                                                SampleVec<uint8_t>& out) {
  IMGBIND_ASSIGN_OR_RETURN(Deflater deflater, Deflater::create(level));
  try {
    // Both exceptions a resize can throw, for failed memory and for an impossible length, become
    // the same error, so neither escapes to the caller.
    out.resize(deflater.bound(DeflateFormat::Zlib, in.size()));
  } catch (const std::bad_alloc&) {
    return fail(DeflateError::OutOfMemory);
  } catch (const std::length_error&) {
    return fail(DeflateError::OutOfMemory);
  }
  const size_t n = deflater.compress(DeflateFormat::Zlib, in, out);
  if (n == 0) return fail(DeflateError::NoRoom);
  // The buffer keeps its worst-case size, so callers must take the stream's length from this value
  // and not from out.size().
  return n;
}

}  // namespace imgbind::codec
