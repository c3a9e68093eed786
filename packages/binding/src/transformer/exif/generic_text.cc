/*
 * Supplies the fallback text for EXIF values of any type, plus small readers and formatters for
 * more specific rules. generic_text sorts out unknown and incomplete values first, then formats
 * each element by type. Lists are joined without separators.
 */
#include "transformer/exif/number_text.h"
#include "transformer/exif/text_rules.h"
#include "transformer/exif/unicode_text.h"

namespace imgbind::exif {
namespace {

// Nothing is put between items: the values 1 and 20 come out as "120", and n = 0 gives an empty
// string.
template <class Item>
std::string joined(uint32_t n, Item&& item) {
  std::string out;
  for (uint32_t i = 0; i < n; ++i) out += item(i);
  return out;
}

template <class R>
std::string ratio_text(R r) {
  return std::to_string(r.num) + "/" + std::to_string(r.den);
}

}  // namespace

std::string byte_list(std::span<const uint8_t> bytes) {
  std::string out;
  // A byte has at most three decimal digits, so this reservation is enough for the whole text.
  out.reserve(bytes.size() * 3);
  for (uint8_t b : bytes) out += std::to_string(b);
  return out;
}

std::string unsigned_list(const TiffValue& v) {
  return joined(v.available(), [&](uint32_t i) { return std::to_string(v.unsigned_at(i)); });
}

// Strips the zero bytes at the end only; those inside the text stay. A value made up of zeros
// gives an empty string.
std::string ascii_text(const TiffValue& v) {
  std::span<const uint8_t> bytes = v.bytes;
  while (!bytes.empty() && bytes.back() == 0) bytes = bytes.first(bytes.size() - 1);
  return utf8_lossy(bytes);
}

std::string generic_text(const TiffValue& v) {
  if (v.type == TiffType::Unknown) return "<unknown " + byte_list(v.bytes) + ">";
  // The branches below index up to the declared count, so a value with missing data must leave
  // here, shown as its raw bytes.
  if (!v.complete()) return "<invalid " + byte_list(v.bytes) + ">";
  const uint32_t n = v.count;
  switch (v.type) {
    case TiffType::Ascii:
      return ascii_text(v);
    case TiffType::U8:
    case TiffType::U16:
    case TiffType::U32:
    case TiffType::Undefined:
      return unsigned_list(v);
    case TiffType::I8:
    case TiffType::I16:
    case TiffType::I32:
      return joined(n, [&](uint32_t i) { return std::to_string(v.signed_at(i)); });
    case TiffType::URational:
      return joined(n, [&](uint32_t i) { return ratio_text(v.urational_at(i)); });
    case TiffType::IRational:
      return joined(n, [&](uint32_t i) { return ratio_text(v.irational_at(i)); });
    case TiffType::F32:
      return joined(n, [&](uint32_t i) { return shortest_text(v.f32_at(i)); });
    case TiffType::F64:
      return joined(n, [&](uint32_t i) { return shortest_text(v.f64_at(i)); });
    case TiffType::Unknown:
      break;
  }
  return {};
}

// Empty when the type differs from the one asked for, when the index is out of range, or when
// `type` is not a rational type at all.
std::optional<double> rational_at(const TiffValue& v, uint32_t i, TiffType type) {
  if (v.type != type || i >= v.available()) return std::nullopt;
  if (type == TiffType::URational) return v.urational_at(i).value();
  if (type == TiffType::IRational) return v.irational_at(i).value();
  return std::nullopt;
}

std::optional<uint32_t> first_unsigned(const TiffValue& v, TiffType type) {
  if (v.type != type || v.available() == 0) return std::nullopt;
  return v.unsigned_at(0);
}

std::string unknown_choice_text(uint16_t tag, uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex4(4, '0');
  // Fills from the right, lowest four bits first: tag 0x9207 puts 7 at index 3 and 9 at index 0.
  // With value 9 the text is "Unknown (9207=9)".
  for (int i = 0; i < 4; ++i) hex4[3 - i] = kDigits[(tag >> (4 * i)) & 0xF];
  return "Unknown (" + hex4 + "=" + std::to_string(value) + ")";
}

}  // namespace imgbind::exif
