/*
 * Removes the alpha channel from RGBA and gray-alpha images when a plain image or a single colour
 * key can say the same. Both reductions scan the rows first and return nothing at the first pixel
 * that rules them out, so an output image is allocated only once the change is known to be
 * lossless. They share strip_alpha, which copies the colour samples without looking at alpha.
 */
#include <cstring>

#include "png/optimise/reductions.h"

namespace imgbind::png::optimise {

namespace {

struct AlphaLayout {
  unsigned colour_samples = 0;  // samples before the alpha sample
  unsigned bytes = 1;           // per sample
  unsigned max = 255;
  ColorKind without_alpha = ColorKind::Gray;
};

// These two colour types exist only at 8 and 16 bits, so the division gives 1 or 2 whole bytes.
// 16-bit RGBA has 3 colour samples of 2 bytes, hence an 8-byte pixel with alpha at offset 6.
std::optional<AlphaLayout> alpha_layout(const Header& h) {
  if (h.color != ColorKind::Rgba && h.color != ColorKind::GrayAlpha) return std::nullopt;
  AlphaLayout a;
  a.colour_samples = h.color == ColorKind::Rgba ? 3 : 1;
  a.bytes = h.bit_depth / 8;
  a.max = h.bit_depth == 16 ? 0xFFFF : 0xFF;
  a.without_alpha = h.color == ColorKind::Rgba ? ColorKind::Rgb : ColorKind::Gray;
  return a;
}

// Callers must have proved alpha redundant, and set the key themselves if one is needed.
OptResult<Image> strip_alpha(const Image& image, const AlphaLayout& a) {
  IMGBIND_ASSIGN_OR_RETURN(Image out, make_image(image.header.width, image.header.height,
                                                 a.without_alpha, image.header.bit_depth));
  const unsigned in_pixel = (a.colour_samples + 1) * a.bytes;
  const unsigned out_pixel = a.colour_samples * a.bytes;
  for (uint64_t y = 0; y < image.header.height; ++y) {
    const uint8_t* src = image.row(y);
    uint8_t* dst = out.row(y);
    for (uint32_t x = 0; x < image.header.width; ++x, src += in_pixel, dst += out_pixel) {
      std::memcpy(dst, src, out_pixel);
    }
  }
  // A gray PNG may not carry a PLTE, so the suggested palette survives only for RGB.
  out.suggested_palette =
      a.without_alpha == ColorKind::Rgb ? image.suggested_palette : std::vector<uint8_t>();
  return out;
}

}  // namespace

Reduced drop_opaque_alpha(const Image& image) {
  const auto a = alpha_layout(image.header);
  if (!a) return std::optional<Image>();
  const unsigned pixel = (a->colour_samples + 1) * a->bytes;
  const unsigned alpha_at = a->colour_samples * a->bytes;
  for (uint64_t y = 0; y < image.header.height; ++y) {
    const uint8_t* p = image.row(y) + alpha_at;
    for (uint32_t x = 0; x < image.header.width; ++x, p += pixel) {
      if (load_sample(p, a->bytes) != a->max) return std::optional<Image>();
    }
  }
  IMGBIND_ASSIGN_OR_RETURN(Image out, strip_alpha(image, *a));
  return std::optional<Image>(std::move(out));
}

Reduced alpha_to_key(const Image& image) {
  const auto a = alpha_layout(image.header);
  if (!a) return std::optional<Image>();
  const unsigned pixel = (a->colour_samples + 1) * a->bytes;
  const unsigned colour_bytes = a->colour_samples * a->bytes;
  // First pass: alpha is only 0 or opaque, and every transparent pixel has one colour.
  const uint8_t* key = nullptr;
  for (uint64_t y = 0; y < image.header.height; ++y) {
    const uint8_t* p = image.row(y);
    for (uint32_t x = 0; x < image.header.width; ++x, p += pixel) {
      const unsigned alpha = load_sample(p + colour_bytes, a->bytes);
      if (alpha == a->max) continue;
      if (alpha != 0) return std::optional<Image>();
      if (!key) key = p;
      if (std::memcmp(p, key, colour_bytes) != 0) return std::optional<Image>();
    }
  }
  // Without a transparent pixel there is nothing to key; drop_opaque_alpha covers that case.
  if (!key) return std::optional<Image>();
  // Second pass: no opaque pixel has that colour.
  for (uint64_t y = 0; y < image.header.height; ++y) {
    const uint8_t* p = image.row(y);
    for (uint32_t x = 0; x < image.header.width; ++x, p += pixel) {
      // With a black key, an opaque black pixel would turn transparent once alpha is gone. This
      // takes a pass of its own because such a pixel may come before the first transparent one.
      if (load_sample(p + colour_bytes, a->bytes) == a->max &&
          std::memcmp(p, key, colour_bytes) == 0) {
        return std::optional<Image>();
      }
    }
  }
  std::array<uint16_t, 3> k{};
  for (unsigned c = 0; c < a->colour_samples; ++c) {
    k[c] = uint16_t(load_sample(key + c * a->bytes, a->bytes));
  }
  IMGBIND_ASSIGN_OR_RETURN(Image out, strip_alpha(image, *a));
  out.key = k;
  return std::optional<Image>(std::move(out));
}

}  // namespace imgbind::png::optimise
