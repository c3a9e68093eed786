#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "common/image.h"

namespace imgbind::transformer {

// The container format by its leading bytes; nullopt when no signature matches.
std::optional<SourceFormat> guess_format(std::span<const uint8_t> bytes);

}  // namespace imgbind::transformer
