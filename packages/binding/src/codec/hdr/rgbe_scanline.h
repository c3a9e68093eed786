#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace imgbind::codec::hdr {

// Reads RGBE scanlines one after another: run-length encoded ones (the 2 2 marker) and
// flat ones, in which 1 1 1 n repeats the previous pixel n times (n × 256 after another
// such run, and so on).
class ScanlineReader {
 public:
  ScanlineReader(std::span<const uint8_t> bytes, size_t pos, uint32_t width)
      : bytes_(bytes), pos_(pos), width_(width) {}

  // Fills `row` (width × 4 bytes); false on short or malformed data.
  bool read(uint8_t* row);

 private:
  bool read_encoded(uint8_t* row);
  bool read_encoded_channel(uint8_t* row, unsigned channel);
  bool read_flat(uint8_t* row);

  std::span<const uint8_t> bytes_;
  size_t pos_;
  uint32_t width_;
  std::optional<std::array<uint8_t, 4>> previous_;
};

}  // namespace imgbind::codec::hdr
