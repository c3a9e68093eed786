/*
 * Writes an uncompressed BMP file from 8-bit grey or colour samples. All sizes and offsets are
 * worked out and checked first, and the headers and the rows both rely on that one layout. Rows
 * follow the headers from the bottom of the image up, each built in a reused scratch row.
 */
#include <algorithm>
#include <cstdint>
#include <string>

#include "codec/byte_writer.h"
#include "codec/encoders.h"
#include "common/checked_math.h"

namespace imgbind::codec {

namespace {

constexpr uint32_t kFileHeader = 14;
constexpr uint32_t kInfoHeader = 40;
constexpr uint32_t kV4Header = 108;
constexpr uint32_t kMaxSigned = 0x7FFFFFFF;

struct BmpLayout {
  unsigned bits = 0;
  uint32_t info_header = kInfoHeader;
  uint32_t palette_bytes = 0;
  uint32_t row_bytes = 0;
  uint32_t data_offset = 0;
  uint32_t file_size = 0;
};

CodecResult<BmpLayout> plan(uint32_t width, uint32_t height, ColorType color) {
  if (bytes_per_sample(color) != 1) {
    std::string text = "Unsupported color type ";
    text += color_type_name(color);
    text += ".  Supported types: RGB(8), RGBA(8), Gray(8), GrayA(8).";
    return fail(ImageError{std::move(text)});
  }
  BmpLayout layout;
  // Grey with alpha is stored as plain 8-bit grey, its alpha dropped; RGB takes 24 bits and RGBA
  // 32.
  layout.bits = channel_count(color) <= 2 ? 8 : channel_count(color) * 8;
  if (color == ColorType::Rgba8) layout.info_header = kV4Header;
  if (layout.bits == 8) layout.palette_bytes = 256 * 4;
  // Every size field of the format is 32 bits wide; width and height are signed.
  const auto row = checked_mul(width, layout.bits);
  // Rows are padded to a multiple of four bytes: 5 RGB pixels are 120 bits, so (120 + 31) / 32 * 4
  // = 16 bytes.
  const uint64_t row_bytes = row ? (*row + 31) / 32 * 4 : ~0ull;
  const auto data = checked_mul(row_bytes, height);
  // Gives 54 for RGB, 122 for RGBA and 14 + 40 + 1024 = 1078 for grey.
  const uint64_t offset = kFileHeader + layout.info_header + layout.palette_bytes;
  if (width > kMaxSigned || height > kMaxSigned || !data || *data + offset > 0xFFFFFFFFull) {
    return fail(dimension_error());
  }
  layout.row_bytes = static_cast<uint32_t>(row_bytes);
  layout.data_offset = static_cast<uint32_t>(offset);
  layout.file_size = static_cast<uint32_t>(*data + offset);
  return layout;
}

void write_headers(std::vector<uint8_t>& out, const BmpLayout& layout, uint32_t width,
                   uint32_t height) {
  // Sized for the larger header; only the part in use is appended. Fields not stored below stay
  // zero.
  uint8_t head[kFileHeader + kV4Header] = {};
  head[0] = 'B';
  head[1] = 'M';
  store_u32le(head + 2, layout.file_size);
  store_u32le(head + 10, layout.data_offset);
  uint8_t* info = head + kFileHeader;
  store_u32le(info, layout.info_header);
  store_u32le(info + 4, width);
  store_u32le(info + 8, height);  // positive: rows stored bottom-up
  store_u16le(info + 12, 1);
  store_u16le(info + 14, layout.bits);
  const bool bitfields = layout.info_header == kV4Header;
  // 3 is BI_BITFIELDS, which makes readers use the channel masks below; 0 is plain uncompressed
  // data.
  store_u32le(info + 16, bitfields ? 3 : 0);
  store_u32le(info + 20, layout.file_size - layout.data_offset);
  if (layout.bits == 8) store_u32le(info + 32, 256);
  if (bitfields) {
    // Masks for red, green, blue and alpha. In a little-endian pixel they put blue in the first
    // byte, so they must agree with the order to_bmp_row writes.
    store_u32le(info + 40, 0x00FF0000);
    store_u32le(info + 44, 0x0000FF00);
    store_u32le(info + 48, 0x000000FF);
    store_u32le(info + 52, 0xFF000000);
    store_u32le(info + 56, 0x73524742);  // 'sRGB'
  }
  append_bytes(out, head, kFileHeader + layout.info_header);
  if (layout.bits == 8) {
    // Entry i is grey level i, which lets samples serve directly as palette indices.
    for (uint32_t i = 0; i < 256; ++i) {
      const uint8_t entry[4] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                                static_cast<uint8_t>(i), 0};
      append_bytes(out, entry, 4);
    }
  }
}

// One image row to BMP's blue-first order (grey keeps only its level).
void to_bmp_row(const uint8_t* src, uint32_t width, unsigned channels, uint8_t* dst) {
  for (uint32_t x = 0; x < width; ++x, src += channels) {
    if (channels <= 2) {
      *dst++ = src[0];
      continue;
    }
    *dst++ = src[2];
    *dst++ = src[1];
    *dst++ = src[0];
    if (channels == 4) *dst++ = src[3];
  }
}

}  // namespace

CodecResult<Unit> encode_bmp(std::vector<uint8_t>& out, std::span<const uint8_t> bytes,
                             uint32_t width, uint32_t height, ColorType color) {
  // The checks and the scratch row come before `out` is touched, so a rejected image adds nothing
  // to it.
  IMGBIND_ASSIGN_OR_RETURN(const BmpLayout layout, plan(width, height, color));
  IMGBIND_RETURN_IF_ERROR(check_pixel_count(bytes, width, height, color));
  IMGBIND_ASSIGN_OR_RETURN(auto row, scratch_bytes(layout.row_bytes));
  IMGBIND_RETURN_IF_ERROR(reserve_bytes(out, layout.file_size));
  write_headers(out, layout, width, height);
  std::fill(row.begin(), row.end(), 0);  // the padding stays zero
  const unsigned channels = channel_count(color);
  const size_t stride = static_cast<size_t>(width) * channels;
  // Testing before the decrement ends the unsigned loop after row 0 and skips it for height 0.
  // Each pass overwrites the same pixel bytes and leaves the padding alone.
  for (uint32_t y = height; y-- > 0;) {
    to_bmp_row(bytes.data() + y * stride, width, channels, row.data());
    append_bytes(out, row.data(), row.size());
  }
  return Unit{};
}

}  // namespace imgbind::codec
