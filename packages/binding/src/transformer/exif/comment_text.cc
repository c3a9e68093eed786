/*
 * Turns an Undefined value into text by its eight-byte encoding preamble. ASCII is read leniently
 * as UTF-8, UNICODE as UTF-16 in the file's byte order, and the rest is listed as byte numbers.
 */
#include <string_view>

#include "transformer/exif/text_rules.h"
#include "transformer/exif/unicode_text.h"

namespace imgbind::exif {
namespace {

constexpr size_t kPreamble = 8;

// Reads eight bytes unchecked, so the caller must rule out shorter input first.
bool starts_with(std::span<const uint8_t> bytes, std::string_view preamble) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), kPreamble) == preamble;
}

}  // namespace

std::string encoded_text(const TiffValue& v) {
  if (!v.is(TiffType::Undefined)) return {};
  const std::span<const uint8_t> bytes = v.bytes;
  if (bytes.size() < kPreamble) return "String w/ truncated preamble " + byte_list(bytes);
  const std::span<const uint8_t> rest = bytes.subspan(kPreamble);
  using namespace std::string_view_literals;
  if (starts_with(bytes, "ASCII\0\0\0"sv)) return utf8_lossy(rest);
  if (starts_with(bytes, "JIS\0\0\0\0\0"sv)) return "JIS string " + byte_list(rest);
  if (starts_with(bytes, "UNICODE\0"sv)) return utf16_lossy(rest, v.little_endian);
  return "String w/ undefined encoding " + byte_list(bytes);
}

}  // namespace imgbind::exif
