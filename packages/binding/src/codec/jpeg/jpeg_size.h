#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace imgbind::codec::jpeg {

struct JpegSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// The frame size from the header, read by the same library as the decoder; absent when
// the header does not read.
std::optional<JpegSize> read_jpeg_size(std::span<const uint8_t> bytes);

}  // namespace imgbind::codec::jpeg
