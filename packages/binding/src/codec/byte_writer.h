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

// Runs `grow`, a growth of a standard container; its failure to allocate becomes an error.
template <class Grow>
CodecResult<Unit> guard_growth(Grow&& grow) {
  try {
    grow();
  } catch (const std::bad_alloc&) {
    return fail(memory_limit_error());
  } catch (const std::length_error&) {
    return fail(memory_limit_error());
  }
  return Unit{};
}

// Output vectors grow only through these, so a failed allocation becomes an error.
inline CodecResult<Unit> reserve_bytes(std::vector<uint8_t>& out, uint64_t extra) {
  return guard_growth([&] { out.reserve(static_cast<size_t>(out.size() + extra)); });
}

// Appends into capacity reserved before; never reallocates.
inline void append_bytes(std::vector<uint8_t>& out, const uint8_t* data, size_t n) {
  out.insert(out.end(), data, data + n);
}

// Appends where the final size is not known in advance.
inline CodecResult<Unit> append_growing(std::vector<uint8_t>& out, const uint8_t* data, size_t n) {
  return guard_growth([&] { out.insert(out.end(), data, data + n); });
}

// A staging buffer: a row, or an image converted for a library.
inline CodecResult<SampleVec<uint8_t>> scratch_bytes(uint64_t n) {
  SampleVec<uint8_t> out;
  IMGBIND_RETURN_IF_ERROR(guard_growth([&] { out.resize(static_cast<size_t>(n)); }));
  return out;
}

}  // namespace imgbind::codec
