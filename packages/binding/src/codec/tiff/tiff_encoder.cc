/*
 * Writes an image as a little-endian classic TIFF into the caller's byte vector, in the order
 * header, pixels, optional pad byte, directory, bits-per-sample array. The directory is built
 * before anything is appended, because its size is needed for the reservation and its position for
 * the header. Its offsets count from the header's first byte, so that byte must be the first of
 * the finished file.
 */
#include <bit>
#include <vector>

#include "codec/byte_writer.h"
#include "codec/encoders.h"
#include "common/bytes.h"

namespace imgbind::codec {

namespace {

constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;

struct Entry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint32_t value;  // the value itself, or the offset of the values when they need more room
};

bool accepted(ColorType color) {
  switch (color) {
    case ColorType::L8:
    case ColorType::Rgb8:
    case ColorType::Rgba8:
    case ColorType::L16:
    case ColorType::Rgb16:
    case ColorType::Rgba16:
      return true;
    default:
      return false;
  }
}

// Writes one 12-byte directory entry. A single short sits in the first two bytes of the value
// field with the rest zeroed; a long, or an offset to several shorts, fills all four.
void put_entry(uint8_t* at, const Entry& e) {
  store_u16le(at, e.tag);
  store_u16le(at + 2, e.type);
  store_u32le(at + 4, e.count);
  if (e.type == kShort && e.count == 1) {
    store_u16le(at + 8, e.value);
    store_u16le(at + 10, 0);
  } else {
    store_u32le(at + 8, e.value);
  }
}

// Uncompressed, one strip, chunky samples; the pixels come first so they can be written
// straight after the 8-byte header, the directory after them.
std::vector<uint8_t> directory(uint32_t width, uint32_t height, ColorType color,
                               uint32_t data_bytes, uint32_t ifd_offset) {
  const unsigned spp = channel_count(color);
  const unsigned bits = bytes_per_sample(color) * 8;
  const bool rgb = spp >= 3;
  // The alpha entry is last in the list, so images without alpha drop it simply by writing ten
  // entries.
  const uint32_t entries = spp == 4 ? 11 : 10;  // ExtraSamples only with alpha
  const uint32_t ifd_bytes = 2 + entries * 12 + 4;
  // The bits array follows the directory directly. With ifd_offset 24 and three channels, the
  // directory takes 2 + 10 × 12 + 4 = 126 bytes and the array starts at 150.
  const uint32_t bits_offset = ifd_offset + ifd_bytes;
  // TIFF requires entries in ascending tag order, so a new tag has to go in at its sorted place.
  const Entry list[] = {
      {256, kLong, 1, width},
      {257, kLong, 1, height},
      {258, kShort, spp, spp == 1 ? bits : bits_offset},
      {259, kShort, 1, 1},              // no compression
      {262, kShort, 1, rgb ? 2u : 1u},  // RGB, or grey with black at zero
      {273, kLong, 1, 8},
      {277, kShort, 1, spp},
      {278, kLong, 1, height},
      {279, kLong, 1, data_bytes},
      {284, kShort, 1, 1},  // chunky
      {338, kShort, 1, 2},  // unassociated alpha
  };
  // The zero fill also supplies the last four directory bytes, the offset of the next directory,
  // where zero means there is none.
  std::vector<uint8_t> out(ifd_bytes + (spp > 1 ? spp * 2 : 0), 0);
  store_u16le(out.data(), entries);
  for (uint32_t i = 0; i < entries; ++i) put_entry(out.data() + 2 + i * 12, list[i]);
  if (spp > 1) {
    for (unsigned i = 0; i < spp; ++i) store_u16le(out.data() + ifd_bytes + i * 2, bits);
  }
  return out;
}

}  // namespace

CodecResult<Unit> encode_tiff(std::vector<uint8_t>& out, std::span<const uint8_t> bytes,
                              uint32_t width, uint32_t height, ColorType color) {
  if (!accepted(color)) {
    return fail(unsupported_color_type_error(SourceFormat::Tiff, color));
  }
  IMGBIND_RETURN_IF_ERROR(check_pixel_count(bytes, width, height, color));
  // Classic TIFF addresses everything with 32-bit offsets; the directory is word-aligned.
  const uint64_t pad = bytes.size() & 1;
  const uint64_t ifd_offset = 8 + bytes.size() + pad;
  // The largest directory with its bits array is 138 + 8 = 146 bytes, so a margin of 512 keeps the
  // end of the file within 32 bits and makes the later narrowing casts lossless.
  if (ifd_offset + 512 > 0xFFFFFFFFull) return fail(dimension_error());

  std::vector<uint8_t> ifd;
  IMGBIND_RETURN_IF_ERROR(guard_growth([&] {
    ifd = directory(width, height, color, static_cast<uint32_t>(bytes.size()),
                    static_cast<uint32_t>(ifd_offset));
  }));
  // ifd_offset already counts the header, pixels and pad byte, so this covers the whole file.
  IMGBIND_RETURN_IF_ERROR(reserve_bytes(out, ifd_offset + ifd.size()));
  uint8_t head[8] = {'I', 'I', 42, 0};
  store_u32le(head + 4, static_cast<uint32_t>(ifd_offset));
  append_bytes(out, head, sizeof(head));
  if (bytes_per_sample(color) == 1 || std::endian::native == std::endian::little) {
    append_bytes(out, bytes.data(), bytes.size());
  } else {
    const size_t stride = static_cast<size_t>(width) * bytes_per_pixel(color);
    IMGBIND_ASSIGN_OR_RETURN(auto row, scratch_bytes(stride));
    for (uint32_t y = 0; y < height; ++y) {
      store_u16_little_endian(bytes.data() + y * stride, stride, row.data());
      append_bytes(out, row.data(), stride);
    }
  }
  if (pad != 0) out.push_back(0);
  append_bytes(out, ifd.data(), ifd.size());
  return Unit{};
}

}  // namespace imgbind::codec
