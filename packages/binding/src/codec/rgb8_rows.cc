/*
 * Turns decoded images of other layouts into tightly packed 8-bit RGB, by row or as a whole. The
 * whole-image path first has the sample buffer checked against the dimensions, then converts row
 * by row into a new buffer.
 */
#include "codec/rgb8_rows.h"

#include "codec/byte_writer.h"
#include "common/checked_math.h"
#include "common/layout_dispatch.h"
#include "common/rgba8_reading.h"

namespace imgbind::codec {

void read_rgb8_row(ColorType layout, const void* row, uint32_t width, uint8_t* out) {
  dispatch_layout(layout, [&]<class T, unsigned C>() {
    read_8bit_pixels<3, T, C>(static_cast<const T*>(row), width, out);
  });
}

CodecResult<std::span<const uint8_t>> pixel_bytes(const DecodedImage& image) {
  // The product is tested for overflow before it is compared. A larger sample buffer is accepted,
  // and the span is cut to the product.
  const auto bytes = checked_mul(image.width, image.height, bytes_per_pixel(image.layout));
  if (!bytes || *bytes > image.byte_size()) return fail(dimension_error());
  return std::span<const uint8_t>(static_cast<const uint8_t*>(image.data()),
                                  static_cast<size_t>(*bytes));
}

CodecResult<SampleVec<uint8_t>> read_rgb8_image(const DecodedImage& image) {
  IMGBIND_ASSIGN_OR_RETURN(const auto pixels, pixel_bytes(image));
  const auto size = checked_mul(image.width, image.height, 3);
  if (!size) return fail(memory_limit_error());
  IMGBIND_ASSIGN_OR_RETURN(SampleVec<uint8_t> out, scratch_bytes(*size));
  const size_t in_stride = static_cast<size_t>(image.width) * bytes_per_pixel(image.layout);
  const size_t out_stride = static_cast<size_t>(image.width) * 3;
  // For an L16 image 4 pixels wide, the input advances 8 bytes a row and the output 12.
  for (uint32_t y = 0; y < image.height; ++y) {
    read_rgb8_row(image.layout, pixels.data() + y * in_stride, image.width,
                  out.data() + y * out_stride);
  }
  return out;
}

}  // namespace imgbind::codec
