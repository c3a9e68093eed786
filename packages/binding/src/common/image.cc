/*
 * Turns layout and format codes into names through tables indexed by enum value, so table order
 * must follow the enums, and gives untyped access to a decoded image's samples.
 */
#include "common/image.h"

#include <array>

namespace imgbind {

std::string_view color_type_name(ColorType t) {
  static constexpr std::array<std::string_view, 10> kNames = {
      "L8", "La8", "Rgb8", "Rgba8", "L16", "La16", "Rgb16", "Rgba16", "Rgb32F", "Rgba32F"};
  const auto v = static_cast<uint8_t>(t);
  // The bound check covers values cast from outside the enum: 9 gives "Rgba32F", 10 gives
  // "Unknown".
  return v < kNames.size() ? kNames[v] : "Unknown";
}

std::string_view image_format_name(SourceFormat format) {
  static constexpr std::array<std::string_view, 16> kNames = {
      "Png", "Jpeg", "Gif", "WebP",    "Pnm",      "Tiff", "Tga", "Dds",
      "Bmp", "Ico",  "Hdr", "OpenExr", "Farbfeld", "Avif", "Qoi", "Pcx"};
  const auto v = static_cast<uint8_t>(format);
  return v < kNames.size() ? kNames[v] : "Unknown";
}

const void* DecodedImage::data() const {
  return std::visit([](const auto& v) -> const void* { return v.data(); }, samples);
}

size_t DecodedImage::byte_size() const {
  // sizeof does not evaluate v[0], so an empty vector gives 0. A 2x3 Rgb16 image holds 18 samples,
  // hence 36 bytes.
  return std::visit([](const auto& v) { return v.size() * sizeof(v[0]); }, samples);
}

}  // namespace imgbind
