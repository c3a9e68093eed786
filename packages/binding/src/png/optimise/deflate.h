#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "png/optimise/errors.h"

namespace imgbind::png::optimise {

// A zlib stream of `data` at libdeflate's `level` (1 to 12).
OptResult<std::vector<uint8_t>> zlib_compress(std::span<const uint8_t> data, int level);

// Only the size of that stream.
OptResult<size_t> zlib_compressed_size(std::span<const uint8_t> data, int level);

}  // namespace imgbind::png::optimise
