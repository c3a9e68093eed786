/*
 * Converts unfiltered PNG rows to the decoded layout. make_row_expander fills the lookup tables
 * and picks one row function for the whole image, so the pixel loops need not test colour type or
 * depth. output_layout names the layout those functions write, and stores_output_layout tells
 * whether conversion can be skipped. These choices depend on the same header fields and on whether
 * transparency is empty, so a change to one has to be matched in the others.
 */
#include "codec/png/expand.h"

#include <cstring>

#include "common/bytes.h"

namespace imgbind::codec::png {

namespace {

template <unsigned D>
inline unsigned sample_at(const uint8_t* row, uint32_t x) {
  if constexpr (D == 8) {
    return row[x];
  } else {
    const uint64_t bit = uint64_t(x) * D;
    // Pixels are packed from the high bits down. For D = 2 and x = 5, bit is 10, so byte 1 is
    // shifted right by 8 - 2 - 2 = 4 and masked with 3.
    return (row[bit >> 3] >> (8 - D - (bit & 7))) & ((1u << D) - 1);
  }
}

template <unsigned D>
void palette_to_rgb(const uint8_t* raw, uint8_t* out, uint32_t width, const ExpandTables& t) {
  for (uint32_t x = 0; x < width; ++x, out += 3) {
    // Table entries are four bytes apart even for RGB output; the fourth, the alpha, is left
    // behind.
    std::memcpy(out, t.palette + 4 * sample_at<D>(raw, x), 3);
  }
}

template <unsigned D>
void palette_to_rgba(const uint8_t* raw, uint8_t* out, uint32_t width, const ExpandTables& t) {
  for (uint32_t x = 0; x < width; ++x, out += 4) {
    std::memcpy(out, t.palette + 4 * sample_at<D>(raw, x), 4);
  }
}

// Scales a D-bit sample to 8 bits: v × 255 / (2^D − 1).
template <unsigned D>
constexpr unsigned kScale = 255 / ((1u << D) - 1);

template <unsigned D>
void gray_to_l8(const uint8_t* raw, uint8_t* out, uint32_t width, const ExpandTables&) {
  // The division in kScale is exact for depths 1, 2, 4 and 8, giving 255, 85, 17 and 1. A 2-bit
  // sample of 2 becomes 170, and the highest sample becomes 255.
  for (uint32_t x = 0; x < width; ++x) out[x] = uint8_t(sample_at<D>(raw, x) * kScale<D>);
}

template <unsigned D>
void keyed_gray_to_la8(const uint8_t* raw, uint8_t* out, uint32_t width, const ExpandTables& t) {
  for (uint32_t x = 0; x < width; ++x, out += 2) {
    const unsigned v = sample_at<D>(raw, x);
    out[0] = uint8_t(v * kScale<D>);
    // The key is compared with the stored sample, not the scaled one: a 4-bit sample of 5 is
    // written as 85 but matches a key of 5.
    out[1] = v == t.key[0] ? 0 : 255;
  }
}

void keyed_gray16_to_la16(const uint8_t* raw, uint8_t* out, uint32_t width, const ExpandTables& t) {
  for (uint32_t x = 0; x < width; ++x, raw += 2, out += 4) {
    // Loaded as a number first, so that the comparison with the key does not depend on the host's
    // byte order.
    const uint16_t v = load_u16be(raw);
    store_native16(out, v);
    store_native16(out + 2, v == t.key[0] ? 0 : 0xFFFF);
  }
}

void keyed_rgb8_to_rgba8(const uint8_t* raw, uint8_t* out, uint32_t width, const ExpandTables& t) {
  for (uint32_t x = 0; x < width; ++x, raw += 3, out += 4) {
    std::memcpy(out, raw, 3);
    // A pixel turns transparent only if all three samples match; its colour is kept either way.
    out[3] = raw[0] == t.key[0] && raw[1] == t.key[1] && raw[2] == t.key[2] ? 0 : 255;
  }
}

void keyed_rgb16_to_rgba16(const uint8_t* raw, uint8_t* out, uint32_t width,
                           const ExpandTables& t) {
  for (uint32_t x = 0; x < width; ++x, raw += 6, out += 8) {
    const uint16_t r = load_u16be(raw), g = load_u16be(raw + 2), b = load_u16be(raw + 4);
    store_native16(out, r);
    store_native16(out + 2, g);
    store_native16(out + 4, b);
    store_native16(out + 6, r == t.key[0] && g == t.key[1] && b == t.key[2] ? 0 : 0xFFFF);
  }
}

void copy16(const uint8_t* raw, uint8_t* out, uint32_t width, const ExpandTables& t) {
  // Counts samples rather than pixels, in 64 bits because width times four can exceed 32 bits.
  const uint64_t count = uint64_t(width) * t.samples;
  for (uint64_t i = 0; i < count; ++i) store_native16(out + 2 * i, load_u16be(raw + 2 * i));
}

void copy8(const uint8_t* raw, uint8_t* out, uint32_t width, const ExpandTables& t) {
  std::memcpy(out, raw, uint64_t(width) * t.samples);
}

template <template <unsigned> class Pick>
ExpandRowFn by_depth(uint8_t depth) {
  switch (depth) {
    case 1:
      return Pick<1>::fn;
    case 2:
      return Pick<2>::fn;
    case 4:
      return Pick<4>::fn;
    // Covers depth 8. Depth 16 must not get here: pick_function handles it before calling for
    // gray, and valid_depth refuses it for indexed images.
    default:
      return Pick<8>::fn;
  }
}

// Function templates cannot be passed as template arguments, so these structs wrap them for
// by_depth.
template <unsigned D>
struct PickPaletteRgb {
  static constexpr ExpandRowFn fn = palette_to_rgb<D>;
};
template <unsigned D>
struct PickPaletteRgba {
  static constexpr ExpandRowFn fn = palette_to_rgba<D>;
};
template <unsigned D>
struct PickGray {
  static constexpr ExpandRowFn fn = gray_to_l8<D>;
};
template <unsigned D>
struct PickKeyedGray {
  static constexpr ExpandRowFn fn = keyed_gray_to_la8<D>;
};

void fill_palette(const PngInfo& info, ExpandTables& t) {
  const size_t entries = info.palette.size() / 3;
  // Fills all 256 entries, so an 8-bit index past the end of the palette still reads a defined
  // colour. With 3 colours and 2 alphas, entry 2 gets alpha 255 and entry 3 is opaque black.
  for (size_t i = 0; i < 256; ++i) {
    uint8_t* e = t.palette + 4 * i;
    if (i < entries) std::memcpy(e, info.palette.data() + 3 * i, 3);
    e[3] = i < info.transparency.size() ? info.transparency[i] : 255;
  }
}

// A colour key only ever matches samples of the image's own depth.
void fill_key(const PngInfo& info, ExpandTables& t) {
  // At depth 4 the mask is 15, so a stored key of 0x0105 becomes 5. At depth 16 it is 0xFFFF and
  // changes nothing.
  const unsigned mask = (1u << info.header.bit_depth) - 1;
  // Two bytes give one gray key and six give the three RGB keys; empty transparency leaves the
  // keys at zero, and pick_function then chooses no keyed function.
  for (size_t i = 0; i < info.transparency.size() / 2 && i < 3; ++i) {
    t.key[i] = uint16_t(load_u16be(info.transparency.data() + 2 * i) & mask);
  }
}

ExpandRowFn pick_function(const PngInfo& info) {
  const Header& h = info.header;
  const bool keyed = !info.transparency.empty();
  switch (h.color) {
    case ColorKind::Palette:
      return keyed ? by_depth<PickPaletteRgba>(h.bit_depth) : by_depth<PickPaletteRgb>(h.bit_depth);
    case ColorKind::Gray:
      if (h.bit_depth == 16) return keyed ? keyed_gray16_to_la16 : copy16;
      if (keyed) return by_depth<PickKeyedGray>(h.bit_depth);
      return h.bit_depth == 8 ? copy8 : by_depth<PickGray>(h.bit_depth);
    case ColorKind::Rgb:
      if (keyed) return h.bit_depth == 16 ? keyed_rgb16_to_rgba16 : keyed_rgb8_to_rgba8;
      break;
    default:
      break;
  }
  // Reached by RGB without a key and by the types with their own alpha channel, whose samples need
  // no more than a byte order change.
  return h.bit_depth == 16 ? copy16 : copy8;
}

}  // namespace

ColorType output_layout(const PngInfo& info) {
  const bool wide = info.header.bit_depth == 16;
  const bool keyed = !info.transparency.empty();
  switch (info.header.color) {
    case ColorKind::Gray:
      if (keyed) return wide ? ColorType::La16 : ColorType::La8;
      return wide ? ColorType::L16 : ColorType::L8;
    case ColorKind::GrayAlpha:
      return wide ? ColorType::La16 : ColorType::La8;
    case ColorKind::Rgb:
      if (keyed) return wide ? ColorType::Rgba16 : ColorType::Rgba8;
      return wide ? ColorType::Rgb16 : ColorType::Rgb8;
    case ColorKind::Palette:
      return keyed ? ColorType::Rgba8 : ColorType::Rgb8;
    case ColorKind::Rgba:
      return wide ? ColorType::Rgba16 : ColorType::Rgba8;
  }
  return ColorType::Rgba8;
}

bool stores_output_layout(const PngInfo& info) {
  const Header& h = info.header;
  // Indices and samples below 8 bits always need unpacking or a lookup.
  if (h.color == ColorKind::Palette || h.bit_depth < 8) return false;
  const bool keyable = h.color == ColorKind::Gray || h.color == ColorKind::Rgb;
  return !(keyable && !info.transparency.empty());
}

RowExpander make_row_expander(const PngInfo& info) {
  RowExpander e;
  // copy8 and copy16 rely on this to know how long a row is.
  e.tables.samples = samples_per_pixel(info.header.color);
  if (info.header.color == ColorKind::Palette) {
    fill_palette(info, e.tables);
  } else {
    fill_key(info, e.tables);
  }
  e.fn = pick_function(info);
  return e;
}

}  // namespace imgbind::codec::png
