#include <cstring>
#include <string>

#include "codec/byte_writer.h"
#include "codec/encoders.h"

namespace imgbind::codec {

namespace {

constexpr uint32_t kMaxSide = 65535;
constexpr uint32_t kMaxPacket = 128;

CodecResult<Unit> check_sides(uint32_t width, uint32_t height) {
  if (width > kMaxSide) {
    return fail(encoding_error(SourceFormat::Tga, "Invalid TGA width: " + std::to_string(width)));
  }
  if (height > kMaxSide) {
    return fail(encoding_error(SourceFormat::Tga, "Invalid TGA height: " + std::to_string(height)));
  }
  return Unit{};
}

// One row in TGA's sample order: grey (then alpha) as stored, colour blue first.
void to_tga_row(const uint8_t* src, uint32_t width, unsigned channels, uint8_t* dst) {
  if (channels <= 2) {
    std::memcpy(dst, src, static_cast<size_t>(width) * channels);
    return;
  }
  for (uint32_t x = 0; x < width; ++x, src += channels, dst += channels) {
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
    if (channels == 4) dst[3] = src[3];
  }
}

// Run-length packets of one row (packets never span rows): a run of equal pixels is one
// repeat packet; literal packets are cut only where a run of three or more begins, since
// cutting one for a pair saves nothing.
template <unsigned P>
uint8_t* rle_row(const uint8_t* row, uint32_t width, uint8_t* out) {
  const auto same = [row](uint32_t a, uint32_t b) {
    return std::memcmp(row + a * P, row + b * P, P) == 0;
  };
  uint32_t i = 0;
  while (i < width) {
    uint32_t run = 1;
    while (i + run < width && run < kMaxPacket && same(i, i + run)) ++run;
    if (run >= 2) {
      *out++ = static_cast<uint8_t>(0x80 | (run - 1));
      std::memcpy(out, row + i * P, P);
      out += P;
      i += run;
      continue;
    }
    uint32_t end = i + 1;
    while (end < width && end - i < kMaxPacket &&
           !(end + 2 < width && same(end, end + 1) && same(end, end + 2))) {
      ++end;
    }
    *out++ = static_cast<uint8_t>(end - i - 1);
    std::memcpy(out, row + i * P, (end - i) * P);
    out += (end - i) * P;
    i = end;
  }
  return out;
}

uint8_t* rle_row(const uint8_t* row, uint32_t width, unsigned pixel_bytes, uint8_t* out) {
  switch (pixel_bytes) {
    case 1:
      return rle_row<1>(row, width, out);
    case 2:
      return rle_row<2>(row, width, out);
    case 3:
      return rle_row<3>(row, width, out);
    default:
      return rle_row<4>(row, width, out);
  }
}

}  // namespace

CodecResult<Unit> encode_tga(std::vector<uint8_t>& out, std::span<const uint8_t> bytes,
                             uint32_t width, uint32_t height, ColorType color) {
  IMGBIND_RETURN_IF_ERROR(check_sides(width, height));
  if (width == 0 || height == 0) return fail(dimension_error());
  if (bytes_per_sample(color) != 1) {
    return fail(unsupported_color_type_error(SourceFormat::Tga, color));
  }
  IMGBIND_RETURN_IF_ERROR(check_pixel_count(bytes, width, height, color));
  const unsigned channels = channel_count(color);
  const bool alpha = has_alpha(color);

  // A packet holds at least one pixel, so a row never packs into more than this.
  const uint64_t row_bytes = static_cast<uint64_t>(width) * channels;
  const uint64_t packed_row = static_cast<uint64_t>(width) * (channels + 1);
  IMGBIND_ASSIGN_OR_RETURN(auto staging, scratch_bytes(row_bytes + packed_row));
  // Room for the file as if stored raw; a file that packs badly grows beyond it.
  IMGBIND_RETURN_IF_ERROR(reserve_bytes(out, 18 + row_bytes * height));

  uint8_t head[18] = {};
  head[2] = channels <= 2 ? 11 : 10;  // run-length grey, run-length true colour
  store_u16le(head + 12, width);
  store_u16le(head + 14, height);
  head[16] = static_cast<uint8_t>(channels * 8);
  head[17] = static_cast<uint8_t>((alpha ? 8 : 0) | 0x20);  // alpha bits, top-left origin
  append_bytes(out, head, sizeof(head));

  uint8_t* row = staging.data();
  uint8_t* packed = staging.data() + row_bytes;
  for (uint32_t y = 0; y < height; ++y) {
    to_tga_row(bytes.data() + y * row_bytes, width, channels, row);
    const uint8_t* end = rle_row(row, width, channels, packed);
    IMGBIND_RETURN_IF_ERROR(append_growing(out, packed, static_cast<size_t>(end - packed)));
  }
  return Unit{};
}

}  // namespace imgbind::codec
