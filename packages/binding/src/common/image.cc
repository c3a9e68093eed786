/*
 * Looks up display names for pixel layouts and container formats, and gives untyped access to a
 * decoded image's samples whichever sample type its variant holds.
 */
#include "common/image.h"

#include <array>
#include <iterator>

namespace imgbind {

std::string_view color_type_name(ColorType t) {
  // The layouts' names are those JavaScript sees; the table starts at 0 with no gap.
  const auto& entries = EnumTable<ColorType>::entries;
  static_assert(entries[0].value == 0);
  const auto v = static_cast<uint8_t>(t);
  return v < std::size(entries) ? std::string_view(entries[v].name) : "Unknown";
}

std::string_view image_format_name(SourceFormat format) {
  // The order must follow the declaration order of SourceFormat, since the enum's number is the
  // index: 3 gives "WebP", and 16 would give "Unknown".
  static constexpr std::array<std::string_view, 16> kNames = {
      "Png", "Jpeg", "Gif", "WebP",    "Pnm",      "Tiff", "Tga", "Dds",
      "Bmp", "Ico",  "Hdr", "OpenExr", "Farbfeld", "Avif", "Qoi", "Pcx"};
  const auto v = static_cast<uint8_t>(format);
  return v < kNames.size() ? kNames[v] : "Unknown";
}

const void* DecodedImage::data() const {
  return std::visit([](const auto& v) -> const void* { return v.data(); }, samples);
}

// Counts bytes, not samples: 10 samples of uint16_t give 20.
size_t DecodedImage::byte_size() const {
  return std::visit([](const auto& v) { return v.size() * sizeof(v[0]); }, samples);
}

}  // namespace imgbind
