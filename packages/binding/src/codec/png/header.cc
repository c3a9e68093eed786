/*
 * Translates between the 13-byte IHDR payload and a Header, and holds the rules on which colour
 * types, bit depths and transparency sizes go together. parse_header applies the size, colour and
 * depth rules and rejects unknown methods, so a Header it returns has a valid combination.
 * ihdr_payload writes the same byte layout in the other direction but validates nothing.
 */
#include "codec/png/header.h"

#include "codec/png/errors.h"
#include "common/bytes.h"

namespace imgbind::codec::png {

bool valid_depth(ColorKind color, uint8_t depth) {
  switch (color) {
    case ColorKind::Gray:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case ColorKind::Palette:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case ColorKind::Rgb:
    case ColorKind::GrayAlpha:
    case ColorKind::Rgba:
      return depth == 8 || depth == 16;
  }
  return false;
}

bool is_color_kind(uint8_t value) {
  return value == 0 || value == 2 || value == 3 || value == 4 || value == 6;
}

unsigned samples_per_pixel(ColorKind color) {
  switch (color) {
    case ColorKind::Gray:
    case ColorKind::Palette:
      return 1;
    case ColorKind::GrayAlpha:
      return 2;
    case ColorKind::Rgb:
      return 3;
    case ColorKind::Rgba:
      return 4;
  }
  return 1;
}

bool transparency_fits(ColorKind color, size_t palette_bytes, size_t length) {
  switch (color) {
    case ColorKind::Gray:
      return length == 2;
    case ColorKind::Rgb:
      return length == 6;
    case ColorKind::Palette:
      // A palette of 12 bytes has 4 entries and so allows 1 to 4 alphas. With no palette yet,
      // every length is refused.
      return palette_bytes != 0 && length > 0 && length <= palette_bytes / 3;
    default:
      return false;
  }
}

std::array<uint8_t, 13> ihdr_payload(const Header& h) {
  // Zero-filled, so bytes 10 and 11, the compression and filter methods, stay 0 as parse_header
  // demands.
  std::array<uint8_t, 13> out{};
  store_u32be(out.data(), h.width);
  store_u32be(out.data() + 4, h.height);
  out[8] = h.bit_depth;
  out[9] = static_cast<uint8_t>(h.color);
  out[12] = h.interlaced ? 1 : 0;
  return out;
}

CodecResult<Header> parse_header(std::span<const uint8_t> ihdr) {
  if (ihdr.size() != 13) return fail(png_error("invalid IHDR chunk length"));
  Header h;
  h.width = load_u32be(ihdr.data());
  h.height = load_u32be(ihdr.data() + 4);
  if (!valid_size(h.width, h.height)) return fail(png_error("invalid image dimensions"));
  // Checked before the cast, so that the switches on ColorKind see only named values.
  if (!is_color_kind(ihdr[9])) return fail(png_error("invalid color type"));
  h.color = static_cast<ColorKind>(ihdr[9]);
  h.bit_depth = ihdr[8];
  // Needs h.color to be set already: depth 4 passes for gray but fails for RGB.
  if (!valid_depth(h.color, h.bit_depth)) {
    return fail(png_error("invalid bit depth for the color type"));
  }
  if (ihdr[10] != 0) return fail(png_error("unknown compression method"));
  if (ihdr[11] != 0) return fail(png_error("unknown filter method"));
  if (ihdr[12] > 1) return fail(png_error("unknown interlace method"));
  h.interlaced = ihdr[12] == 1;
  return h;
}

}  // namespace imgbind::codec::png
