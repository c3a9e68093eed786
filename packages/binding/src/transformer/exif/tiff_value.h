#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace imgbind::exif {

// TIFF field types by their numbers in the file; any other number reads as Unknown.
enum class TiffType : uint16_t {
  Unknown = 0,
  U8 = 1,
  Ascii = 2,
  U16 = 3,
  U32 = 4,
  URational = 5,
  I8 = 6,
  Undefined = 7,
  I16 = 8,
  I32 = 9,
  IRational = 10,
  F32 = 11,
  F64 = 12,
};

TiffType tiff_type_from_number(uint16_t number);
std::string_view tiff_type_name(TiffType type);
// Bytes per value; a value of an unknown type is taken as one byte per count.
unsigned tiff_type_size(TiffType type);

uint16_t read_u16(std::span<const uint8_t> bytes, size_t offset, bool little_endian);
uint32_t read_u32(std::span<const uint8_t> bytes, size_t offset, bool little_endian);

template <class T>
struct Rational {
  T num = 0;
  T den = 0;
  double value() const { return static_cast<double>(num) / static_cast<double>(den); }
};
using URational = Rational<uint32_t>;
using IRational = Rational<int32_t>;

// The values of one field, viewed where they lie in the TIFF data: `count` values of
// `type` in the data's byte order. The accessors take an index below available().
struct TiffValue {
  TiffType type = TiffType::Unknown;
  uint32_t count = 0;
  std::span<const uint8_t> bytes;
  bool little_endian = true;

  bool complete() const;
  // The number of values the bytes hold in full, at most `count`.
  uint32_t available() const;
  bool is(TiffType t) const { return type == t; }

  uint32_t unsigned_at(uint32_t i) const;  // U8, U16, U32, Undefined
  int32_t signed_at(uint32_t i) const;     // I8, I16, I32
  URational urational_at(uint32_t i) const;
  IRational irational_at(uint32_t i) const;
  float f32_at(uint32_t i) const;
  double f64_at(uint32_t i) const;
};

}  // namespace imgbind::exif
