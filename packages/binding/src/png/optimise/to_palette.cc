/*
 * Turns an 8-bit RGB, RGBA or gray-alpha image into an indexed one if it has at most 256 colours.
 * A first pass collects the distinct colours, the entries are then ordered, and a second pass
 * writes the indices. Both passes must read pixels through the same pixel_rgba, since a lookup
 * only works for a colour that was added.
 */
#include "png/optimise/palette_table.h"
#include "png/optimise/reductions.h"

namespace imgbind::png::optimise {

namespace {

// One 8-bit pixel as RGBA, a colour key applied.
template <ColorKind C>
inline uint32_t pixel_rgba(const uint8_t* p, const std::array<uint16_t, 3>* key) {
  if constexpr (C == ColorKind::Rgba) {
    return load_u32be(p);
  } else if constexpr (C == ColorKind::GrayAlpha) {
    // The factor copies the gray value into the top three bytes: gray 0x80 with alpha 0xFF gives
    // 0x808080FF.
    return uint32_t(p[0]) * 0x01010100u | p[1];
  } else {
    const bool clear = key && p[0] == (*key)[0] && p[1] == (*key)[1] && p[2] == (*key)[2];
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | (clear ? 0 : 255);
  }
}

template <ColorKind C>
Reduced to_palette_as(const Image& image, unsigned pixel) {
  const auto* key = image.key ? &*image.key : nullptr;
  ColourTable table;
  for (uint64_t y = 0; y < image.header.height; ++y) {
    const uint8_t* p = image.row(y);
    for (uint32_t x = 0; x < image.header.width; ++x, p += pixel) {
      if (!table.add(pixel_rgba<C>(p, key))) return std::optional<Image>();
    }
  }
  const std::vector<uint32_t> order = transparent_first(table.colours());
  std::vector<uint32_t> colours(order.size());
  for (size_t k = 0; k < order.size(); ++k) colours[k] = table.colours()[order[k]];
  // The indices must be assigned before index_of is used below. If the second colour found is the
  // only transparent one, `order` is {1, 0} and that colour gets index 0.
  table.assign(order);

  IMGBIND_ASSIGN_OR_RETURN(
      Image out, make_image(image.header.width, image.header.height, ColorKind::Palette, 8));
  for (uint32_t c : colours) out.palette.push_back(unpack_rgba(c));
  for (uint64_t y = 0; y < image.header.height; ++y) {
    const uint8_t* p = image.row(y);
    uint8_t* dst = out.row(y);
    for (uint32_t x = 0; x < image.header.width; ++x, p += pixel) {
      dst[x] = table.index_of(pixel_rgba<C>(p, key));
    }
  }
  return std::optional<Image>(std::move(out));
}

}  // namespace

// Any alpha below 255 counts as transparent. Alphas 255, 0, 255, 128 give the order 1, 3, 0, 2, so
// tRNS needs only two entries.
std::vector<uint32_t> transparent_first(const std::vector<uint32_t>& colours) {
  std::vector<uint32_t> order;
  order.reserve(colours.size());
  for (uint32_t i = 0; i < colours.size(); ++i) {
    if ((colours[i] & 0xFF) != 0xFF) order.push_back(i);
  }
  for (uint32_t i = 0; i < colours.size(); ++i) {
    if ((colours[i] & 0xFF) == 0xFF) order.push_back(i);
  }
  return order;
}

Reduced to_palette(const Image& image) {
  if (image.header.bit_depth != 8) return std::optional<Image>();
  switch (image.header.color) {
    case ColorKind::Rgb:
      return to_palette_as<ColorKind::Rgb>(image, 3);
    case ColorKind::Rgba:
      return to_palette_as<ColorKind::Rgba>(image, 4);
    case ColorKind::GrayAlpha:
      return to_palette_as<ColorKind::GrayAlpha>(image, 2);
    default:
      return std::optional<Image>();
  }
}

}  // namespace imgbind::png::optimise
