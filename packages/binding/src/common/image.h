#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/default_init_allocator.h"
#include "common/enum_table.h"

namespace imgbind {

// Pixel layouts, numbered as JavaScript sees them (its enum "JsColorType").
// clang-format off
#define IMGBIND_COLOR_TYPE(X) \
  X(L8, 0)                    \
  X(La8, 1)                   \
  X(Rgb8, 2)                  \
  X(Rgba8, 3)                 \
  X(L16, 4)                   \
  X(La16, 5)                  \
  X(Rgb16, 6)                 \
  X(Rgba16, 7)                \
  X(Rgb32F, 8)                \
  X(Rgba32F, 9)
// clang-format on

IMGBIND_DEFINE_ENUM(ColorType, "JsColorType", IMGBIND_COLOR_TYPE);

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
using SampleVec = std::vector<T, DefaultInitAllocator<T>>;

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
