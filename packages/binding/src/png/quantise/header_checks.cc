/*
 * Decodes the 13 bytes of IHDR into a Header, checking as it goes. The sequence of tests is part
 * of the behaviour, because the first failure picks the text that the caller passes on.
 */
#include "png/quantise/header_checks.h"

#include "common/bytes.h"

namespace imgbind::png::quantise {

namespace {

using codec::png::ColorKind;

bool known_depth(uint8_t depth) {
  return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
}

Failure<std::string> refuse(std::string text) { return {std::move(text)}; }

std::string numbered(const char* text, unsigned value) {
  return text + std::to_string(value) + ".";
}

}  // namespace

Result<codec::png::Header, std::string> check_header(std::span<const uint8_t> ihdr) {
  // The exact length is settled first; every fixed offset up to ihdr[12] depends on it.
  if (ihdr.size() < 13) return refuse("Chunk is too short: IHDR");
  if (ihdr.size() > 13) return refuse("Chunk is too long: IHDR");
  codec::png::Header h;
  h.width = load_u32be(ihdr.data());
  h.height = load_u32be(ihdr.data() + 4);
  if (!codec::png::valid_size(h.width, h.height)) return refuse("Invalid image dimensions");
  const uint8_t depth = ihdr[8];
  const uint8_t color = ihdr[9];
  // Depth and colour are tested alone before they are tested together: depth 3 is an invalid bit
  // depth, whereas depth 16 with colour 3 is an invalid combination, reported as 3/16.
  if (!known_depth(depth)) return refuse(numbered("Invalid bit depth ", depth));
  if (!codec::png::is_color_kind(color)) return refuse(numbered("Invalid color type ", color));
  h.bit_depth = depth;
  // The cast relies on is_color_kind having accepted the byte above.
  h.color = static_cast<ColorKind>(color);
  if (!codec::png::valid_depth(h.color, depth)) {
    return refuse("Invalid color/depth combination in header: " + std::to_string(color) + "/" +
                  std::to_string(depth));
  }
  if (ihdr[10] != 0) return refuse(numbered("Unknown compression method ", ihdr[10]));
  if (ihdr[11] != 0) return refuse(numbered("Unknown filter method ", ihdr[11]));
  if (ihdr[12] > 1) return refuse(numbered("Unknown interlace method ", ihdr[12]));
  h.interlaced = ihdr[12] == 1;
  return h;
}

}  // namespace imgbind::png::quantise
