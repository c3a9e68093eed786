#include "png/quantise/header_checks.h"

#include "common/bytes.h"

namespace imgbind::png::quantise {

namespace {

using codec::png::ColorKind;

bool valid_depth(uint8_t depth) {
  return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
}

bool valid_color(uint8_t color) {
  return color == 0 || color == 2 || color == 3 || color == 4 || color == 6;
}

bool valid_combination(ColorKind color, uint8_t depth) {
  switch (color) {
    case ColorKind::Gray:
      return true;
    case ColorKind::Palette:
      return depth <= 8;
    case ColorKind::Rgb:
    case ColorKind::GrayAlpha:
    case ColorKind::Rgba:
      return depth >= 8;
  }
  return false;
}

Failure<std::string> refuse(std::string text) { return {std::move(text)}; }

std::string numbered(const char* text, unsigned value) {
  return text + std::to_string(value) + ".";
}

}  // namespace

Result<codec::png::Header, std::string> check_header(std::span<const uint8_t> ihdr) {
  if (ihdr.size() < 13) return refuse("Chunk is too short: IHDR");
  if (ihdr.size() > 13) return refuse("Chunk is too long: IHDR");
  constexpr uint32_t kMaxSide = 0x7FFFFFFF;
  codec::png::Header h;
  h.width = load_u32be(ihdr.data());
  h.height = load_u32be(ihdr.data() + 4);
  if (h.width == 0 || h.height == 0 || h.width > kMaxSide || h.height > kMaxSide) {
    return refuse("Invalid image dimensions");
  }
  const uint8_t depth = ihdr[8];
  const uint8_t color = ihdr[9];
  if (!valid_depth(depth)) return refuse(numbered("Invalid bit depth ", depth));
  if (!valid_color(color)) return refuse(numbered("Invalid color type ", color));
  h.bit_depth = depth;
  h.color = static_cast<ColorKind>(color);
  if (!valid_combination(h.color, depth)) {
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
