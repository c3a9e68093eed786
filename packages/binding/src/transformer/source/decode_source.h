#pragma once

#include <cstdint>
#include <span>

#include "common/result.h"
#include "transformer/source/decode_cache.h"

namespace imgbind::transformer {

// Decodes `bytes` into `cache` unless it holds an image already, reading the EXIF fields
// first when `read_exif` is set (or later, once, when a decoded cache has not read them).
// Returns the cached image. Failures leave the cache as it was; all are "InvalidArg".
Result<const DecodedImage*> decode_source(std::span<const uint8_t> bytes, DecodeCache& cache,
                                          bool read_exif);

}  // namespace imgbind::transformer
