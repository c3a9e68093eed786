#include "transformer/svg/gzip_input.h"

#include <libdeflate.h>

#include <algorithm>
#include <memory>
#include <new>

#include "common/bytes.h"

namespace imgbind::transformer::svg {

namespace {

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

SvgError malformed() { return SvgError{SvgErrorKind::MalformedGzip, {}}; }

// The trailer's ISIZE: the inflated size modulo 2^32, so never more than the real size.
uint64_t stated_size(std::span<const uint8_t> bytes) {
  if (bytes.size() < 18) return 0;
  return load_u32le(bytes.data() + bytes.size() - 4);
}

}  // namespace

bool is_gzip(std::span<const uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

Result<std::string, SvgError> inflate_gzip(std::span<const uint8_t> bytes, size_t max_bytes) {
  const uint64_t stated = stated_size(bytes);
  if (stated > max_bytes) return fail(malformed());
  std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d(libdeflate_alloc_decompressor());
  if (!d) return fail(SvgError{SvgErrorKind::ParsingFailed, "out of memory"});

  // libdeflate wants the whole output buffer up front: start from the stated size and
  // grow only when the trailer understated it.
  size_t capacity = std::max<size_t>(static_cast<size_t>(stated), 4096);
  capacity = std::min(capacity, max_bytes);
  std::string out;
  for (;;) {
    try {
      out.resize(capacity);
    } catch (const std::bad_alloc&) {
      return fail(SvgError{SvgErrorKind::ParsingFailed, "out of memory"});
    }
    size_t produced = 0;
    const auto result = libdeflate_gzip_decompress(d.get(), bytes.data(), bytes.size(), out.data(),
                                                   out.size(), &produced);
    if (result == LIBDEFLATE_SUCCESS) {
      out.resize(produced);
      return out;
    }
    if (result != LIBDEFLATE_INSUFFICIENT_SPACE || capacity == max_bytes) return fail(malformed());
    capacity = capacity > max_bytes / 2 ? max_bytes : capacity * 2;
  }
}

}  // namespace imgbind::transformer::svg
