#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/options.h"
#include "common/result.h"

namespace imgbind::png {

// Makes a PNG file smaller by reducing its first frame to a palette of at most 256
// colours. Only 8-bit RGBA frames are quantised; any other PNG comes back as an
// unchanged copy, whatever the options. The new file carries no chunk of the input.
// Unreadable input is InvalidArg ("Read png info failed ", "Read png frame failed ");
// settings, quantiser and encoder failures are GenericFailure.
Result<std::vector<uint8_t>> quantize_png(std::span<const uint8_t> input,
                                          const PngQuantOptions& options);

}  // namespace imgbind::png
