/*
 * Decodes the values of a TIFF field in place, from a byte view, a type, a count and a byte order.
 * The size per type drives both the length checks and the offsets. The accessors do no bounds
 * checks, so callers compare their index with available() first.
 */
#include "transformer/exif/tiff_value.h"

#include <array>
#include <bit>

#include "common/bytes.h"

namespace imgbind::exif {

TiffType tiff_type_from_number(uint16_t number) {
  return number >= 1 && number <= 12 ? static_cast<TiffType>(number) : TiffType::Unknown;
}

std::string_view tiff_type_name(TiffType type) {
  // Indexed by the type's number, so the order must follow the TiffType enumerators.
  static constexpr std::array<std::string_view, 13> kNames = {
      "Unknown",   "U8",  "Ascii", "U16",       "U32", "URational", "I8",
      "Undefined", "I16", "I32",   "IRational", "F32", "F64"};
  const auto v = static_cast<uint16_t>(type);
  return v < kNames.size() ? kNames[v] : kNames[0];
}

unsigned tiff_type_size(TiffType type) {
  switch (type) {
    case TiffType::U16:
    case TiffType::I16:
      return 2;
    case TiffType::U32:
    case TiffType::I32:
    case TiffType::F32:
      return 4;
    case TiffType::URational:
    case TiffType::IRational:
    case TiffType::F64:
      return 8;
    // One byte also covers Unknown; the size is never 0, which available() relies on when it
    // divides.
    default:
      return 1;
  }
}

uint16_t read_u16(std::span<const uint8_t> b, size_t at, bool le) {
  return load_u16(b.data() + at, le);
}

uint32_t read_u32(std::span<const uint8_t> b, size_t at, bool le) {
  return load_u32(b.data() + at, le);
}

bool TiffValue::complete() const {
  // The product needs 64 bits: 536870912 rationals of 8 bytes make 4294967296, which would wrap to
  // 0 in 32 bits.
  return bytes.size() >= static_cast<uint64_t>(count) * tiff_type_size(type);
}

uint32_t TiffValue::available() const {
  // A partial last value is not counted: 10 bytes of U32 with a count of 3 give 2.
  const uint64_t whole = bytes.size() / tiff_type_size(type);
  return whole < count ? static_cast<uint32_t>(whole) : count;
}

uint32_t TiffValue::unsigned_at(uint32_t i) const {
  const size_t size = tiff_type_size(type);
  const size_t at = size * i;
  if (size == 1) return bytes[at];
  if (size == 2) return read_u16(bytes, at, little_endian);
  return read_u32(bytes, at, little_endian);
}

int32_t TiffValue::signed_at(uint32_t i) const {
  // The raw bits are narrowed to the type's own width first, so that the sign extends: an I8 byte
  // 0xFF gives -1, not 255.
  const uint32_t raw = unsigned_at(i);
  switch (tiff_type_size(type)) {
    case 1:
      return static_cast<int8_t>(raw);
    case 2:
      return static_cast<int16_t>(raw);
    default:
      return static_cast<int32_t>(raw);
  }
}

URational TiffValue::urational_at(uint32_t i) const {
  return {read_u32(bytes, size_t{8} * i, little_endian),
          read_u32(bytes, size_t{8} * i + 4, little_endian)};
}

IRational TiffValue::irational_at(uint32_t i) const {
  const URational r = urational_at(i);
  return {static_cast<int32_t>(r.num), static_cast<int32_t>(r.den)};
}

float TiffValue::f32_at(uint32_t i) const {
  return std::bit_cast<float>(read_u32(bytes, size_t{4} * i, little_endian));
}

double TiffValue::f64_at(uint32_t i) const {
  const uint64_t first = read_u32(bytes, size_t{8} * i, little_endian);
  const uint64_t second = read_u32(bytes, size_t{8} * i + 4, little_endian);
  // Each half is already in native order, but the byte order also decides which half is high: 1.0
  // is 0x3FF00000 then 0 in big-endian data, and the reverse in little-endian data.
  return std::bit_cast<double>(little_endian ? (second << 32) | first : (first << 32) | second);
}

}  // namespace imgbind::exif
