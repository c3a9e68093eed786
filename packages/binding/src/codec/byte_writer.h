#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "codec/image_error.h"
#include "common/bytes.h"
#include "common/image.h"

namespace imgbind::codec {

// Output vectors grow only through these, so a failed allocation becomes an error.
inline CodecResult<Unit> reserve_bytes(std::vector<uint8_t>& out, uint64_t extra) {
  try {
    out.reserve(static_cast<size_t>(out.size() + extra));
  } catch (const std::bad_alloc&) {
    return fail(memory_limit_error());
  } catch (const std::length_error&) {
    return fail(memory_limit_error());
  }
  return Unit{};
}

// Appends into capacity reserved before; never reallocates.
inline void append_bytes(std::vector<uint8_t>& out, const uint8_t* data, size_t n) {
  out.insert(out.end(), data, data + n);
}

// Appends where the final size is not known in advance.
inline CodecResult<Unit> append_growing(std::vector<uint8_t>& out, const uint8_t* data, size_t n) {
  try {
    out.insert(out.end(), data, data + n);
  } catch (const std::bad_alloc&) {
    return fail(memory_limit_error());
  } catch (const std::length_error&) {
    return fail(memory_limit_error());
  }
  return Unit{};
}

// A row-sized staging buffer.
inline CodecResult<SampleVec<uint8_t>> scratch_bytes(uint64_t n) {
  SampleVec<uint8_t> out;
  try {
    out.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    return fail(memory_limit_error());
  } catch (const std::length_error&) {
    return fail(memory_limit_error());
  }
  return out;
}

}  // namespace imgbind::codec
