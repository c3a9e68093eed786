/*
 * Translates a packed pixel buffer and the general encoder options into one call of the PNG
 * writer. Float layouts are refused first, then the buffer length is checked against the
 * dimensions, and only after that are the header, the row view and the options filled in. The row
 * view points straight at the caller's bytes, so nothing is copied here.
 */
#include "codec/png/write/png_encode.h"

#include <string>

#include "codec/png/write/png_writer.h"
#include "common/checked_math.h"

namespace imgbind::codec {

namespace {

// Goes by channel count alone, so the 8-bit and 16-bit layouts of one kind share a result; the
// depth is set separately in the header.
png::ColorKind png_color_kind(ColorType color) {
  switch (channel_count(color)) {
    case 1:
      return png::ColorKind::Gray;
    case 2:
      return png::ColorKind::GrayAlpha;
    case 3:
      return png::ColorKind::Rgb;
    default:
      return png::ColorKind::Rgba;
  }
}

int deflate_level(CompressionType compression) {
  switch (compression) {
    case CompressionType::Fast:
      return 1;
    case CompressionType::Best:
      return 12;
    default:
      return 6;
  }
}

png::PngFilter png_filter(FilterType filter) {
  switch (filter) {
    case FilterType::Sub:
      return png::PngFilter::Sub;
    case FilterType::Up:
      return png::PngFilter::Up;
    case FilterType::Avg:
      return png::PngFilter::Average;
    case FilterType::Paeth:
      return png::PngFilter::Paeth;
    case FilterType::Adaptive:
      return png::PngFilter::Adaptive;
    default:
      return png::PngFilter::None;
  }
}

}  // namespace

CodecResult<Unit> check_png_color(ColorType color) {
  if (color == ColorType::Rgb32F || color == ColorType::Rgba32F) {
    std::string cause = "The color ";
    cause += color_type_name(color);
    cause += " can not be represented in PNG.";
    return fail(encoding_error(SourceFormat::Png, cause));
  }
  return Unit{};
}

CodecResult<Unit> encode_png_image(std::vector<uint8_t>& out, CompressionType compression,
                                   FilterType filter, std::span<const uint8_t> bytes,
                                   uint32_t width, uint32_t height, ColorType color) {
  IMGBIND_RETURN_IF_ERROR(check_png_color(color));
  // The product is overflow-checked before it is compared: 10 × 4 pixels of 3 bytes need exactly
  // 120 bytes. Overflow, a short buffer and a long one all give the same dimension error.
  const auto expected = checked_mul(width, height, bytes_per_pixel(color));
  if (!expected || *expected != bytes.size()) return fail(dimension_error());

  png::Header header;
  header.width = width;
  header.height = height;
  header.bit_depth = static_cast<uint8_t>(bytes_per_sample(color) * 8);
  header.color = png_color_kind(color);
  png::PngRows rows;
  rows.data = bytes.data();
  rows.stride = static_cast<size_t>(width) * bytes_per_pixel(color);
  rows.native_16bit = true;
  png::PngWriteOptions options;
  options.deflate_level = deflate_level(compression);
  options.filter = png_filter(filter);
  return png::write_png(out, header, rows, options);
}

}  // namespace imgbind::codec
