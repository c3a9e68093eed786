#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/image_error.h"

namespace imgbind::codec::png {

// The colour types as numbered in the file.
enum class ColorKind : uint8_t { Gray = 0, Rgb = 2, Palette = 3, GrayAlpha = 4, Rgba = 6 };

// The largest width or height a header may state.
inline constexpr uint32_t kMaxSide = 0x7FFFFFFF;

inline bool valid_size(uint32_t width, uint32_t height) {
  return width != 0 && height != 0 && width <= kMaxSide && height <= kMaxSide;
}

// Whether an IHDR colour type byte names one of the colour types.
bool is_color_kind(uint8_t value);
// The bit depths the colour type allows.
bool valid_depth(ColorKind color, uint8_t depth);

struct Header {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t bit_depth = 0;
  ColorKind color = ColorKind::Gray;
  bool interlaced = false;
};

unsigned samples_per_pixel(ColorKind color);

inline unsigned bits_per_pixel(const Header& h) { return samples_per_pixel(h.color) * h.bit_depth; }

// Whole bytes per pixel as the row filters see them: at least one.
inline unsigned filter_stride(const Header& h) { return (bits_per_pixel(h) + 7) / 8; }

// Bytes of one unfiltered row of `width` pixels. Cannot overflow: width < 2^31, 64 bits a pixel.
inline uint64_t row_bytes(const Header& h, uint32_t width) {
  return (uint64_t(width) * bits_per_pixel(h) + 7) / 8;
}

// Whether a tRNS payload of `length` bytes fits the colour type: a grey or RGB key, or at
// most one alpha per palette entry (`palette_bytes` of PLTE). Images with an alpha
// channel have no use for one.
bool transparency_fits(ColorKind color, size_t palette_bytes, size_t length);

// The IHDR payload of `h`: deflate, the five basic filters, Adam7 when interlaced.
std::array<uint8_t, 13> ihdr_payload(const Header& h);

// Validates an IHDR payload: dimensions, colour type and bit depth, methods.
CodecResult<Header> parse_header(std::span<const uint8_t> ihdr);

}  // namespace imgbind::codec::png
