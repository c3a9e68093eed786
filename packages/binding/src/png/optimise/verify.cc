/*
 * Checks that a block of PNG bytes shows the same picture as an image held in memory. The bytes
 * are decoded, the source rows go through a row expander set up from the source's own header,
 * palette and transparency, and both sides are widened to 16-bit RGBA and compared a row at a
 * time. Layouts may differ between the two, since only the widened values have to agree. A failed
 * decode or a difference in size counts as a mismatch.
 */
#include "png/optimise/verify.h"

#include <cstring>
#include <vector>

#include "codec/decoders.h"
#include "codec/png/expand.h"
#include "codec/png/reader.h"

namespace imgbind::png::optimise {

namespace {

// Multiplying by 257 repeats the byte, so 0x80 becomes 0x8080 and 255 becomes 65535, the full
// range. The memcpy reads a native-order sample without requiring p to be aligned.
inline uint16_t wide(const uint8_t* p, unsigned bytes) {
  if (bytes == 1) return uint16_t(p[0] * 257);
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// One row of a decoded layout (8-bit or native 16-bit samples) as 16-bit RGBA.
void to_rgba16(ColorType layout, const uint8_t* row, uint32_t width, uint16_t* out) {
  const unsigned channels = channel_count(layout);
  const unsigned bytes = bytes_per_sample(layout);
  for (uint32_t x = 0; x < width; ++x, row += channels * bytes, out += 4) {
    const uint16_t first = wide(row, bytes);
    switch (channels) {
      case 1:
        out[0] = out[1] = out[2] = first;
        // A layout without alpha counts as opaque, so an RGB row can equal an RGBA row whose
        // alphas are all at maximum.
        out[3] = 0xFFFF;
        break;
      case 2:
        out[0] = out[1] = out[2] = first;
        out[3] = wide(row + bytes, bytes);
        break;
      default:
        out[0] = first;
        out[1] = wide(row + bytes, bytes);
        out[2] = wide(row + 2 * bytes, bytes);
        out[3] = channels == 4 ? wide(row + 3 * bytes, bytes) : 0xFFFF;
        break;
    }
  }
}

}  // namespace

bool same_pixels(const Image& source, std::span<const uint8_t> png) {
  codec::Limits limits;
  auto decoded = codec::decode_png(png, limits);
  if (!decoded.ok()) return false;
  const DecodedImage& out = decoded.value();
  const Header& h = source.header;
  // to_rgba16 reads integer samples only, so float layouts are turned away before it runs.
  if (out.width != h.width || out.height != h.height || out.layout == ColorType::Rgb32F ||
      out.layout == ColorType::Rgba32F) {
    return false;
  }
  const std::vector<uint8_t> plte = palette_payload(source);
  const std::vector<uint8_t> trns = transparency_payload(source);
  codec::png::PngInfo info;
  info.header = h;
  info.palette = plte;
  info.transparency = trns;
  const ColorType in_layout = codec::png::output_layout(info);
  const codec::png::RowExpander expand = codec::png::make_row_expander(info);

  std::vector<uint8_t> expanded(uint64_t(h.width) * bytes_per_pixel(in_layout));
  std::vector<uint16_t> a(uint64_t(h.width) * 4), b(a.size());
  const auto* out_bytes = static_cast<const uint8_t*>(out.data());
  const uint64_t out_row = uint64_t(h.width) * bytes_per_pixel(out.layout);
  for (uint64_t y = 0; y < h.height; ++y) {
    expand(source.row(y), expanded.data(), h.width);
    to_rgba16(in_layout, expanded.data(), h.width, a.data());
    to_rgba16(out.layout, out_bytes + y * out_row, h.width, b.data());
    // Colour counts even where alpha is 0: two fully transparent pixels with different RGB values
    // make the images differ.
    if (a != b) return false;
  }
  return true;
}

}  // namespace imgbind::png::optimise
