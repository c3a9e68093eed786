#pragma once

#include <cstdint>
#include <span>

#include "common/bytes.h"

namespace imgbind::codec {

// True when [offset, offset + length) lies inside `bytes`; written so that no sum can wrap.
inline bool fits(std::span<const uint8_t> bytes, uint64_t offset, uint64_t length) {
  return offset <= bytes.size() && length <= bytes.size() - offset;
}

}  // namespace imgbind::codec
