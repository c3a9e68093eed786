#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/result.h"
#include "transformer/svg/svg_error.h"

namespace imgbind::transformer::svg {

// The most text an SVG document may inflate to; a larger stream is treated as malformed
// so that a few kilobytes of gzip cannot ask for gigabytes.
inline constexpr size_t kMaxInflatedSvgBytes = size_t{64} << 20;

// At least two bytes starting 1F 8B.
bool is_gzip(std::span<const uint8_t> bytes);

// Inflates one gzip member into at most `max_bytes` bytes.
Result<std::string, SvgError> inflate_gzip(std::span<const uint8_t> bytes,
                                           size_t max_bytes = kMaxInflatedSvgBytes);

}  // namespace imgbind::transformer::svg
