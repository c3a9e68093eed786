#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "common/result.h"
#include "jpeg/transcode.h"

namespace imgbind::jpeg {

// Re-encoded bytes (a quality was asked for) or the lossless transcode.
using JpegCompressOutput = std::variant<std::vector<uint8_t>, TranscodedJpeg>;

// Lossless when `quality` is absent or exactly 100, otherwise a decode and a re-encode at
// that quality (its low 8 bits; 0 counts as 1, above 100 as 100).
Result<JpegCompressOutput> compress_jpeg(std::span<const uint8_t> input,
                                         std::optional<uint32_t> quality,
                                         std::optional<bool> optimize_scans);

}  // namespace imgbind::jpeg
