/*
 * Turns RGB, RGBA and palette images into gray ones when each colour in use has equal red, green
 * and blue. rgb_to_gray tests the pixels and keeps one sample of the three, while palette_to_gray
 * tests only the palette entries that occur and maps indices through a table. RGBA keeps its alpha
 * as a second sample; the other two express transparency as a colour key.
 */
#include <bitset>
#include <cstring>

#include "png/optimise/reductions.h"

namespace imgbind::png::optimise {

namespace {

bool is_gray(const uint8_t* p, unsigned bytes) {
  return std::memcmp(p, p + bytes, bytes) == 0 && std::memcmp(p, p + 2 * bytes, bytes) == 0;
}

// The gray value each used entry becomes and the key, when every used entry is gray,
// opaque or fully transparent, and the transparent ones share a gray no opaque one has.
struct GrayMapping {
  uint8_t gray[256] = {};
  std::optional<uint8_t> key;
};

std::optional<GrayMapping> gray_mapping(const Image& image) {
  const std::bitset<256> used = values_present(image);
  GrayMapping m;
  std::bitset<256> opaque_grays;
  for (unsigned i = 0; i < 256; ++i) {
    if (!used[i]) continue;
    // An index past the palette's end comes back as opaque black, so it takes part as gray 0.
    const Rgba8 e = palette_entry(image, i);
    if (e[0] != e[1] || e[0] != e[2]) return std::nullopt;
    m.gray[i] = e[0];
    if (e[3] == 255) {
      opaque_grays.set(e[0]);
    } else if (e[3] != 0 || (m.key && *m.key != e[0])) {
      // Partial alpha, or a second transparent gray, is more than a single key can express.
      return std::nullopt;
    } else {
      m.key = e[0];
    }
  }
  // Checked after the loop because an opaque entry may follow the transparent one: gray 10 at
  // alpha 0 and then gray 10 at alpha 255 would both end up matching the key.
  if (m.key && opaque_grays[*m.key]) return std::nullopt;
  return m;
}

}  // namespace

Reduced rgb_to_gray(const Image& image) {
  const ColorKind color = image.header.color;
  if (color != ColorKind::Rgb && color != ColorKind::Rgba) return std::optional<Image>();
  const unsigned bytes = image.header.bit_depth / 8;
  const unsigned samples = color == ColorKind::Rgba ? 4 : 3;
  const unsigned pixel = samples * bytes;
  for (uint64_t y = 0; y < image.header.height; ++y) {
    const uint8_t* p = image.row(y);
    for (uint32_t x = 0; x < image.header.width; ++x, p += pixel) {
      if (!is_gray(p, bytes)) return std::optional<Image>();
    }
  }
  const ColorKind gray = color == ColorKind::Rgba ? ColorKind::GrayAlpha : ColorKind::Gray;
  IMGBIND_ASSIGN_OR_RETURN(
      Image out, make_image(image.header.width, image.header.height, gray, image.header.bit_depth));
  // One sample stands for three, so two go: 16-bit RGBA shrinks from 8 bytes a pixel to 4.
  const unsigned out_pixel = (samples - 2) * bytes;
  for (uint64_t y = 0; y < image.header.height; ++y) {
    const uint8_t* src = image.row(y);
    uint8_t* dst = out.row(y);
    for (uint32_t x = 0; x < image.header.width; ++x, src += pixel, dst += out_pixel) {
      std::memcpy(dst, src, bytes);
      if (samples == 4) std::memcpy(dst + bytes, src + 3 * bytes, bytes);
    }
  }
  // A key that is not gray matched no pixel.
  if (image.key && (*image.key)[0] == (*image.key)[1] && (*image.key)[0] == (*image.key)[2]) {
    out.key = std::array<uint16_t, 3>{(*image.key)[0], 0, 0};
  }
  return std::optional<Image>(std::move(out));
}

Reduced palette_to_gray(const Image& image) {
  if (image.header.color != ColorKind::Palette) return std::optional<Image>();
  const auto mapping = gray_mapping(image);
  if (!mapping) return std::optional<Image>();
  // Written at 8 bits whatever the index depth, since an entry's gray can be any byte value;
  // reduce_gray_depth can narrow the result.
  IMGBIND_ASSIGN_OR_RETURN(Image out,
                           make_image(image.header.width, image.header.height, ColorKind::Gray, 8));
  const unsigned depth = image.header.bit_depth;
  for (uint64_t y = 0; y < image.header.height; ++y) {
    const uint8_t* src = image.row(y);
    uint8_t* dst = out.row(y);
    for (uint32_t x = 0; x < image.header.width; ++x) {
      dst[x] = mapping->gray[get_sample(src, x, depth)];
    }
  }
  if (mapping->key) out.key = std::array<uint16_t, 3>{*mapping->key, 0, 0};
  return std::optional<Image>(std::move(out));
}

}  // namespace imgbind::png::optimise
