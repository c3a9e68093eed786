#include "transformer/svg/gzip_input.h"

#include <algorithm>
#include <new>

#include "codec/deflate.h"
#include "common/bytes.h"

namespace imgbind::transformer::svg {

namespace {

SvgError malformed() { return SvgError{SvgErrorKind::MalformedGzip, {}}; }
SvgError out_of_memory() { return SvgError{SvgErrorKind::ParsingFailed, "out of memory"}; }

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

  // libdeflate wants the whole output buffer up front: start from the stated size and
  // grow only when the trailer understated it.
  size_t capacity = std::max<size_t>(static_cast<size_t>(stated), 4096);
  capacity = std::min(capacity, max_bytes);
  std::string out;
  for (;;) {
    try {
      out.resize(capacity);
    } catch (const std::bad_alloc&) {
      return fail(out_of_memory());
    }
    auto produced = codec::inflate(codec::DeflateFormat::Gzip, bytes,
                                   {reinterpret_cast<uint8_t*>(out.data()), out.size()});
    if (produced.ok()) {
      out.resize(produced.value());
      return out;
    }
    if (produced.error() == codec::InflateError::OutOfMemory) return fail(out_of_memory());
    if (produced.error() != codec::InflateError::NoRoom || capacity == max_bytes) {
      return fail(malformed());
    }
    capacity = capacity > max_bytes / 2 ? max_bytes : capacity * 2;
  }
}

}  // namespace imgbind::transformer::svg
