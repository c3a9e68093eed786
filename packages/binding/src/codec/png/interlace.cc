/*
 * Rebuilds a full frame from the seven Adam7 passes. The passes lie one after another in the
 * inflated data, each with its own row length and filter bytes. A row is unfiltered where it lies
 * and its pixels are then copied to their places in the frame, bytewise for whole-byte pixels and
 * by shifts for smaller ones.
 */
#include "codec/png/interlace.h"

#include <cstring>

#include "codec/png/errors.h"
#include "codec/png/geometry.h"
#include "codec/png/unfilter.h"

namespace imgbind::codec::png {

namespace {

template <unsigned B>
void scatter_bytes(const uint8_t* src, uint8_t* dst, const Pass& p) {
  uint8_t* out = dst + uint64_t(p.x0) * B;
  const uint64_t step = uint64_t(p.dx) * B;
  for (uint32_t x = 0; x < p.width; ++x, src += B, out += step) std::memcpy(out, src, B);
}

void scatter_bits(const uint8_t* src, uint8_t* dst, const Pass& p, unsigned bits) {
  const unsigned mask = (1u << bits) - 1;
  for (uint32_t x = 0; x < p.width; ++x) {
    const uint64_t from = uint64_t(x) * bits;
    const uint64_t to = (uint64_t(p.x0) + uint64_t(x) * p.dx) * bits;
    // Pixels are packed from the high bit. With 2 bits, x = 5, x0 = 1 and dx = 2, the source is
    // bit 10 (byte 1, shift 4) and the target bit 22 (byte 2, shift 0).
    const unsigned value = (src[from >> 3] >> (8 - bits - (from & 7))) & mask;
    dst[to >> 3] |= uint8_t(value << (8 - bits - (to & 7)));
  }
}

// Places one unfiltered pass row into its full-width row.
void scatter_row(const uint8_t* src, uint8_t* dst, const Pass& p, unsigned bits) {
  switch (bits) {
    case 8:
      return scatter_bytes<1>(src, dst, p);
    case 16:
      return scatter_bytes<2>(src, dst, p);
    case 24:
      return scatter_bytes<3>(src, dst, p);
    case 32:
      return scatter_bytes<4>(src, dst, p);
    case 48:
      return scatter_bytes<6>(src, dst, p);
    case 64:
      return scatter_bytes<8>(src, dst, p);
    default:
      return scatter_bits(src, dst, p, bits);
  }
}

}  // namespace

CodecResult<Unit> deinterlace(const Header& header, uint8_t* inflated, uint8_t* raw,
                              uint64_t row_bytes) {
  const unsigned bits = bits_per_pixel(header);
  const unsigned stride = filter_stride(header);
  for (const Pass& p : adam7_passes(header.width, header.height)) {
    // An empty pass has no filter bytes either, so the read position must stay put.
    if (p.empty()) continue;
    const uint64_t pass_row = png::row_bytes(header, p.width);
    // Filtering starts afresh in each pass: its first row has no row above.
    const uint8_t* prev = nullptr;
    for (uint32_t y = 0; y < p.height; ++y) {
      uint8_t* row = inflated + 1;
      if (!unfilter_row(inflated[0], row, prev, pass_row, stride)) {
        return fail(png_error("invalid filter type"));
      }
      scatter_row(row, raw + (uint64_t(p.y0) + uint64_t(y) * p.dy) * row_bytes, p, bits);
      // The row above has to be the pass's own row, which stays intact in `inflated`, and not the
      // frame row it was spread into.
      prev = row;
      inflated += pass_row + 1;
    }
  }
  return Unit{};
}

}  // namespace imgbind::codec::png
