/*
 * Unpacks one RGBE scanline per call, choosing between the per-channel run-length form and the
 * flat form with pixel repeats. Both advance the shared byte position and remember the last pixel,
 * so a repeat at the start of a flat row can copy from the row above. A false result means bad or
 * short data, and the row may then be partly filled.
 */
#include "codec/hdr/rgbe_scanline.h"

#include <cstring>

#include "codec/byte_io.h"

namespace imgbind::codec::hdr {

namespace {

constexpr uint32_t kMinEncodedWidth = 8;
// The row marker stores the width in 15 bits, as the top bit of its third byte must be clear.
constexpr uint32_t kMaxEncodedWidth = 0x7FFF;

}  // namespace

bool ScanlineReader::read(uint8_t* row) {
  if (width_ >= kMinEncodedWidth && width_ <= kMaxEncodedWidth) {
    if (!fits(bytes_, pos_, 4)) return false;
    const uint8_t* p = bytes_.data() + pos_;
    if (p[0] == 2 && p[1] == 2 && (p[2] & 0x80) == 0) {
      // The marker repeats the row width, and it must agree: bytes 3 and 232 mean 3 × 256 + 232 =
      // 1000.
      if (((uint32_t{p[2]} << 8) | p[3]) != width_) return false;
      pos_ += 4;
      return read_encoded(row);
    }
  }
  return read_flat(row);
}

bool ScanlineReader::read_encoded(uint8_t* row) {
  for (unsigned channel = 0; channel < 4; ++channel) {
    if (!read_encoded_channel(row, channel)) return false;
  }
  previous_ = std::array<uint8_t, 4>{row[(width_ - 1) * 4], row[(width_ - 1) * 4 + 1],
                                     row[(width_ - 1) * 4 + 2], row[(width_ - 1) * 4 + 3]};
  return true;
}

// One channel as runs (count above 128: count − 128 copies of the next byte) and literal
// stretches (count bytes).
bool ScanlineReader::read_encoded_channel(uint8_t* row, unsigned channel) {
  uint32_t x = 0;
  while (x < width_) {
    if (!fits(bytes_, pos_, 1)) return false;
    const unsigned code = bytes_[pos_++];
    const bool run = code > 128;
    const uint32_t count = run ? code - 128 : code;
    // Checked before any write, so a run cannot spill past the row. Code 131 means three copies,
    // while 128 is still a literal stretch.
    if (count == 0 || count > width_ - x || !fits(bytes_, pos_, run ? 1 : count)) return false;
    for (uint32_t i = 0; i < count; ++i, ++x) {
      row[x * 4 + channel] = bytes_[run ? pos_ : pos_ + i];
    }
    pos_ += run ? 1 : count;
  }
  return true;
}

bool ScanlineReader::read_flat(uint8_t* row) {
  uint32_t x = 0;
  unsigned shift = 0;
  while (x < width_) {
    if (!fits(bytes_, pos_, 4)) return false;
    const uint8_t* p = bytes_.data() + pos_;
    pos_ += 4;
    if (p[0] == 1 && p[1] == 1 && p[2] == 1) {
      // A repeat needs an earlier pixel to copy, and at most four repeat markers may follow one
      // another.
      if (!previous_ || shift > 24) return false;
      const uint64_t count = uint64_t{p[3]} << shift;
      if (count > width_ - x) return false;
      for (uint64_t i = 0; i < count; ++i, ++x) std::memcpy(row + x * 4, previous_->data(), 4);
      // Consecutive markers form one larger count, low byte first: 5 and then 1 repeat the pixel 5
      // + 256 times. An ordinary pixel resets the shift.
      shift += 8;
      continue;
    }
    std::memcpy(row + x * 4, p, 4);
    previous_ = std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]};
    ++x;
    shift = 0;
  }
  return true;
}

}  // namespace imgbind::codec::hdr
