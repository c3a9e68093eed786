/*
 * Finds the bytes of the TIFF structure inside an input without copying them. A TIFF file is
 * recognised by its byte order mark and returned whole; a JPEG file must show Exif or JFIF at
 * offset 6 before its segments are walked. The result is a view into the input, so it lasts as
 * long as the input does.
 */
#include "transformer/exif/tiff_locator.h"

#include <string_view>

namespace imgbind::exif {
namespace {

using namespace std::string_view_literals;

constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kApp1 = 0xE1;

bool has_at(std::span<const uint8_t> bytes, size_t at, std::string_view text) {
  return at <= bytes.size() && text.size() <= bytes.size() - at &&
         std::string_view(reinterpret_cast<const char*>(bytes.data() + at), text.size()) == text;
}

// Walks the marker segments from just after the start-of-image marker up to the
// first APP1 segment; only an "Exif" one holds the structure.
std::optional<std::span<const uint8_t>> find_exif_app1(std::span<const uint8_t> bytes) {
  size_t pos = 2;
  // The subtraction cannot wrap: the caller has matched bytes past offset 2, and the size check
  // below keeps each step within the input.
  while (bytes.size() - pos >= 4) {
    if (bytes[pos] != 0xFF) return std::nullopt;
    const uint8_t marker = bytes[pos + 1];
    const size_t size = (size_t{bytes[pos + 2]} << 8) | bytes[pos + 3];
    if (size < 2 || size > bytes.size() - pos - 2) return std::nullopt;
    if (marker == kStartOfScan) return std::nullopt;
    if (marker == kApp1) {
      if (size <= 7 || !has_at(bytes, pos + 4, "Exif\0\0"sv)) return std::nullopt;
      // The length counts its own two bytes and the six of the signature. A size of 100 gives 92
      // bytes from pos + 10.
      return bytes.subspan(pos + 10, size - 8);
    }
    pos += 2 + size;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::span<const uint8_t>> find_tiff_structure(std::span<const uint8_t> bytes) {
  if (has_at(bytes, 0, "II\x2A\0"sv) || has_at(bytes, 0, "MM\0\x2A"sv)) return bytes;
  if (!has_at(bytes, 0, "\xFF\xD8\xFF"sv)) return std::nullopt;
  if (!has_at(bytes, 6, "Exif\0"sv) && !has_at(bytes, 6, "JFIF\0"sv)) return std::nullopt;
  return find_exif_app1(bytes);
}

}  // namespace imgbind::exif
