#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/default_init_allocator.h"
#include "common/large_buffer.h"

namespace imgbind {

// Pixel layouts, numbered as JavaScript sees them.
enum class ColorType : uint8_t {
  L8 = 0,
  La8 = 1,
  Rgb8 = 2,
  Rgba8 = 3,
  L16 = 4,
  La16 = 5,
  Rgb16 = 6,
  Rgba16 = 7,
  Rgb32F = 8,
  Rgba32F = 9,
};

constexpr unsigned channel_count(ColorType t) {
  switch (t) {
    case ColorType::L8:
    case ColorType::L16:
      return 1;
    case ColorType::La8:
    case ColorType::La16:
      return 2;
    case ColorType::Rgb8:
    case ColorType::Rgb16:
    case ColorType::Rgb32F:
      return 3;
    case ColorType::Rgba8:
    case ColorType::Rgba16:
    case ColorType::Rgba32F:
      return 4;
  }
  return 0;
}

constexpr unsigned bytes_per_sample(ColorType t) {
  const auto v = static_cast<uint8_t>(t);
  return v <= 3 ? 1 : (v <= 7 ? 2 : 4);
}

constexpr unsigned bytes_per_pixel(ColorType t) { return channel_count(t) * bytes_per_sample(t); }

constexpr bool has_alpha(ColorType t) {
  return t == ColorType::La8 || t == ColorType::Rgba8 || t == ColorType::La16 ||
         t == ColorType::Rgba16 || t == ColorType::Rgba32F;
}

std::string_view color_type_name(ColorType t);

template <class T>
using SampleVec = std::vector<T, DefaultInitAllocator<T, LargeBufferAllocator<T>>>;

// A decoded raster: rows top to bottom, channels interleaved, no row padding.
// Alpha is straight. 16-bit samples are in native byte order.
struct DecodedImage {
  ColorType layout = ColorType::Rgba8;
  uint32_t width = 0;
  uint32_t height = 0;
  std::variant<SampleVec<uint8_t>, SampleVec<uint16_t>, SampleVec<float>> samples;

  const void* data() const;
  size_t byte_size() const;
};

// Container formats in detection order; the names appear in error texts and, lower-cased,
// as the reported format.
enum class SourceFormat : uint8_t {
  Png = 0,
  Jpeg,
  Gif,
  WebP,
  Pnm,
  Tiff,
  Tga,
  Dds,
  Bmp,
  Ico,
  Hdr,
  OpenExr,
  Farbfeld,
  Avif,
  Qoi,
  Pcx,
};

std::string_view image_format_name(SourceFormat format);

}  // namespace imgbind
