#pragma once

// Builds small TIFF structures (and JPEG files around them) for the EXIF tests, and reads
// them back.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "transformer/exif/ifd_parser.h"
#include "transformer/exif/read_exif.h"

namespace imgbind::exif::test_tiff {

// A field value: its TIFF type number, count and the numbers that make its bytes, each
// with its width in bytes (written in the structure's byte order).
struct Field {
  uint16_t type = 0;
  uint32_t count = 0;
  std::vector<std::pair<uint64_t, uint8_t>> parts;
};

inline Field numbers(uint16_t type, uint8_t width, std::initializer_list<uint64_t> values) {
  Field f{type, static_cast<uint32_t>(values.size()), {}};
  for (uint64_t v : values) f.parts.emplace_back(v, width);
  return f;
}
inline Field u8s(std::initializer_list<uint64_t> v) { return numbers(1, 1, v); }
inline Field u16s(std::initializer_list<uint64_t> v) { return numbers(3, 2, v); }
inline Field u32s(std::initializer_list<uint64_t> v) { return numbers(4, 4, v); }

inline Field rationals(uint16_t type, std::initializer_list<std::pair<int64_t, int64_t>> v) {
  Field f{type, static_cast<uint32_t>(v.size()), {}};
  for (auto [n, d] : v) {
    f.parts.emplace_back(static_cast<uint32_t>(n), 4);
    f.parts.emplace_back(static_cast<uint32_t>(d), 4);
  }
  return f;
}
inline Field urats(std::initializer_list<std::pair<int64_t, int64_t>> v) { return rationals(5, v); }
inline Field irats(std::initializer_list<std::pair<int64_t, int64_t>> v) {
  return rationals(10, v);
}

// Raw bytes of a byte-sized type; count is the byte count.
inline Field bytes_of(uint16_t type, std::string_view bytes) {
  Field f{type, static_cast<uint32_t>(bytes.size()), {}};
  for (char c : bytes) f.parts.emplace_back(static_cast<uint8_t>(c), 1);
  return f;
}
// An Ascii text with its terminating NUL.
inline Field ascii(std::string_view text) { return bytes_of(2, std::string(text) + '\0'); }
inline Field undefined(std::string_view bytes) { return bytes_of(7, bytes); }

// A user comment in UTF-16 code units of the structure's byte order.
inline Field unicode_comment(std::u16string_view text) {
  Field f = undefined(std::string_view("UNICODE\0", 8));
  for (char16_t u : text) f.parts.emplace_back(u, 2);
  f.count += static_cast<uint32_t>(2 * text.size());
  return f;
}

inline Field with_type(uint16_t type, Field f) {
  f.type = type;
  return f;
}

class TiffBuilder {
 public:
  explicit TiffBuilder(bool little_endian = true) : le_(little_endian) {}

  TiffBuilder& add(ExifDirectory dir, uint16_t tag, Field f) {
    list(dir).push_back({tag, std::move(f), false, 0});
    return *this;
  }
  TiffBuilder& ifd0(uint16_t tag, Field f) { return add(ExifDirectory::Ifd0, tag, std::move(f)); }
  TiffBuilder& exif(uint16_t tag, Field f) { return add(ExifDirectory::Exif, tag, std::move(f)); }
  TiffBuilder& gps(uint16_t tag, Field f) { return add(ExifDirectory::Gps, tag, std::move(f)); }
  // An entry whose last four bytes are written as given, whatever type and count say.
  TiffBuilder& raw(ExifDirectory dir, uint16_t tag, uint16_t type, uint32_t count, uint32_t field) {
    list(dir).push_back({tag, Field{type, count, {}}, true, field});
    return *this;
  }

  // Header, IFD0 (with pointers to the Exif and GPS directories when they have entries),
  // the Exif directory, the GPS directory, then the values that do not fit inline.
  std::vector<uint8_t> build() {
    std::vector<Entry> first = ifd0_;
    exif_offset_ = 8 + directory_size(first.size() + !exif_.empty() + !gps_.empty());
    gps_offset_ = exif_offset_ + (exif_.empty() ? 0 : directory_size(exif_.size()));
    if (!exif_.empty()) first.push_back({0x8769, Field{4, 1, {}}, true, exif_offset_});
    if (!gps_.empty()) first.push_back({0x8825, Field{4, 1, {}}, true, gps_offset_});
    data_offset_ = gps_offset_ + (gps_.empty() ? 0 : directory_size(gps_.size()));

    out_.clear();
    data_.clear();
    out_.insert(out_.end(), {le_ ? uint8_t{'I'} : uint8_t{'M'}, le_ ? uint8_t{'I'} : uint8_t{'M'}});
    put(out_, 42, 2);
    put(out_, 8, 4);
    write_directory(first);
    if (!exif_.empty()) write_directory(exif_);
    if (!gps_.empty()) write_directory(gps_);
    out_.insert(out_.end(), data_.begin(), data_.end());
    return out_;
  }

  uint32_t exif_offset() const { return exif_offset_; }
  uint32_t gps_offset() const { return gps_offset_; }

 private:
  struct Entry {
    uint16_t tag;
    Field field;
    bool raw;
    uint32_t raw_value;
  };

  static uint32_t directory_size(size_t entries) {
    return static_cast<uint32_t>(2 + 12 * entries + 4);
  }

  std::vector<Entry>& list(ExifDirectory dir) {
    return dir == ExifDirectory::Ifd0 ? ifd0_ : dir == ExifDirectory::Exif ? exif_ : gps_;
  }

  void put(std::vector<uint8_t>& out, uint64_t v, uint8_t width) const {
    for (uint8_t i = 0; i < width; ++i) {
      const unsigned shift = 8 * (le_ ? i : width - 1 - i);
      out.push_back(static_cast<uint8_t>(v >> shift));
    }
  }

  void write_directory(const std::vector<Entry>& entries) {
    put(out_, entries.size(), 2);
    for (const Entry& e : entries) {
      put(out_, e.tag, 2);
      put(out_, e.field.type, 2);
      put(out_, e.field.count, 4);
      if (e.raw) {
        put(out_, e.raw_value, 4);
        continue;
      }
      std::vector<uint8_t> value;
      for (auto [v, width] : e.field.parts) put(value, v, width);
      if (value.size() <= 4) {
        value.resize(4, 0);
        out_.insert(out_.end(), value.begin(), value.end());
      } else {
        put(out_, data_offset_ + data_.size(), 4);
        data_.insert(data_.end(), value.begin(), value.end());
      }
    }
    put(out_, 0, 4);
  }

  bool le_;
  std::vector<Entry> ifd0_, exif_, gps_;
  uint32_t exif_offset_ = 0, gps_offset_ = 0, data_offset_ = 0;
  std::vector<uint8_t> out_, data_;
};

// A JPEG file: SOI, optional segments, then an APP1 "Exif" segment holding `tiff`, a
// start of scan and the end marker.
inline std::vector<uint8_t> segment(uint8_t marker, std::string_view body) {
  const size_t size = body.size() + 2;
  std::vector<uint8_t> out(size + 2);
  out[0] = 0xFF;
  out[1] = marker;
  out[2] = static_cast<uint8_t>(size >> 8);
  out[3] = static_cast<uint8_t>(size);
  std::copy(body.begin(), body.end(), out.begin() + 4);
  return out;
}

inline std::vector<uint8_t> exif_segment(const std::vector<uint8_t>& tiff) {
  std::string body("Exif\0\0", 6);
  body.append(tiff.begin(), tiff.end());
  return segment(0xE1, body);
}

inline std::vector<uint8_t> jpeg_of(std::initializer_list<std::vector<uint8_t>> segments) {
  std::vector<uint8_t> out = {0xFF, 0xD8};
  for (const auto& s : segments) out.insert(out.end(), s.begin(), s.end());
  const auto sos = segment(0xDA, std::string_view("\x01\x01\x00\x00\x3F\x00", 6));
  out.insert(out.end(), sos.begin(), sos.end());
  out.insert(out.end(), {0x12, 0x34, 0xFF, 0xD9});
  return out;
}

// What the reader gives for a file, and the warnings it wrote meanwhile.
struct Reading {
  std::optional<ExifResult> result;
  std::vector<std::string> warnings;
};

inline Reading read(const std::vector<uint8_t>& bytes, SourceFormat format = SourceFormat::Tiff) {
  Reading r;
  r.result =
      read_exif(bytes, format, [&](std::string_view line) { r.warnings.emplace_back(line); });
  return r;
}

}  // namespace imgbind::exif::test_tiff
