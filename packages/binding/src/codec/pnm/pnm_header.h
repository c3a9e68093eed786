#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "codec/image_error.h"
#include "common/image.h"

namespace imgbind::codec::pnm {

struct PnmHeader {
  bool plain = false;   // samples written as decimal text (P1, P2, P3)
  bool bitmap = false;  // one bit per pixel, 1 = black (P1, P4)
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t maxval = 1;
  ColorType layout = ColorType::L8;
  size_t data_offset = 0;  // first byte of the raster
};

CodecResult<PnmHeader> read_pnm_header(std::span<const uint8_t> bytes);

// Reads the text tokens of the header and of the plain rasters: whitespace and '#'
// comments between tokens are skipped.
class TextCursor {
 public:
  TextCursor(std::span<const uint8_t> bytes, size_t pos) : bytes_(bytes), pos_(pos) {}

  void skip_space_and_comments();
  // An unsigned decimal of at most 32 bits; nullopt on anything else.
  std::optional<uint32_t> number();
  // The next byte, or nullopt at the end.
  std::optional<uint8_t> peek() const;
  void advance() { ++pos_; }
  size_t pos() const { return pos_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_;
};

bool is_pnm_space(uint8_t c);

}  // namespace imgbind::codec::pnm
