#include "codec/rgb8_rows.h"

#include <new>

#include "common/checked_math.h"
#include "common/rgba8.h"

namespace imgbind::codec {

namespace {

template <class T, unsigned C>
void rgb_row(const T* src, uint32_t width, uint8_t* out) {
  for (uint32_t x = 0; x < width; ++x, src += C, out += 3) {
    if constexpr (C <= 2) {
      const uint8_t g = sample_to_u8(src[0]);
      out[0] = g;
      out[1] = g;
      out[2] = g;
    } else {
      out[0] = sample_to_u8(src[0]);
      out[1] = sample_to_u8(src[1]);
      out[2] = sample_to_u8(src[2]);
    }
  }
}

}  // namespace

void read_rgb8_row(ColorType layout, const void* row, uint32_t width, uint8_t* out) {
  const auto* u8 = static_cast<const uint8_t*>(row);
  const auto* u16 = static_cast<const uint16_t*>(row);
  const auto* f32 = static_cast<const float*>(row);
  switch (layout) {
    case ColorType::L8:
      return rgb_row<uint8_t, 1>(u8, width, out);
    case ColorType::La8:
      return rgb_row<uint8_t, 2>(u8, width, out);
    case ColorType::Rgb8:
      return rgb_row<uint8_t, 3>(u8, width, out);
    case ColorType::Rgba8:
      return rgb_row<uint8_t, 4>(u8, width, out);
    case ColorType::L16:
      return rgb_row<uint16_t, 1>(u16, width, out);
    case ColorType::La16:
      return rgb_row<uint16_t, 2>(u16, width, out);
    case ColorType::Rgb16:
      return rgb_row<uint16_t, 3>(u16, width, out);
    case ColorType::Rgba16:
      return rgb_row<uint16_t, 4>(u16, width, out);
    case ColorType::Rgb32F:
      return rgb_row<float, 3>(f32, width, out);
    case ColorType::Rgba32F:
      return rgb_row<float, 4>(f32, width, out);
  }
}

CodecResult<std::span<const uint8_t>> pixel_bytes(const DecodedImage& image) {
  const auto bytes = checked_mul(image.width, image.height, bytes_per_pixel(image.layout));
  if (!bytes || *bytes > image.byte_size()) return fail(dimension_error());
  return std::span<const uint8_t>(static_cast<const uint8_t*>(image.data()),
                                  static_cast<size_t>(*bytes));
}

CodecResult<SampleVec<uint8_t>> read_rgb8_image(const DecodedImage& image) {
  IMGBIND_ASSIGN_OR_RETURN(const auto pixels, pixel_bytes(image));
  const auto size = checked_mul(image.width, image.height, 3);
  if (!size) return fail(memory_limit_error());
  SampleVec<uint8_t> out;
  try {
    out.resize(static_cast<size_t>(*size));
  } catch (const std::bad_alloc&) {
    return fail(memory_limit_error());
  } catch (const std::length_error&) {
    return fail(memory_limit_error());
  }
  const size_t in_stride = static_cast<size_t>(image.width) * bytes_per_pixel(image.layout);
  const size_t out_stride = static_cast<size_t>(image.width) * 3;
  for (uint32_t y = 0; y < image.height; ++y) {
    read_rgb8_row(image.layout, pixels.data() + y * in_stride, image.width,
                  out.data() + y * out_stride);
  }
  return out;
}

}  // namespace imgbind::codec
