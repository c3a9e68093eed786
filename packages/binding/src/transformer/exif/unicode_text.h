#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace imgbind::exif {

// UTF-8 with every maximal invalid sequence replaced by U+FFFD; NUL bytes are kept.
std::string utf8_lossy(std::span<const uint8_t> bytes);

// UTF-16 code units in the given byte order, unpaired surrogates replaced by U+FFFD.
// A trailing odd byte is not a code unit and is left out.
std::string utf16_lossy(std::span<const uint8_t> bytes, bool little_endian);

}  // namespace imgbind::exif
