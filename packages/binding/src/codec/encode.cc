/*
 * Routes raw pixels to the encoder of the requested format and holds the size check those encoders
 * share. The dispatcher passes its arguments through unchanged and leaves validation to the
 * encoder it picks.
 */
#include "codec/encode.h"

#include <string>

#include "codec/encoders.h"
#include "common/checked_math.h"

namespace imgbind::codec {

CodecResult<Unit> check_pixel_count(std::span<const uint8_t> bytes, uint32_t width, uint32_t height,
                                    ColorType color) {
  // The product is checked for overflow, so a wrapped value cannot match a small buffer. A 2×3
  // Rgb8 image needs exactly 18 bytes; 17 and 19 both fail.
  const auto expected = checked_mul(width, height, bytes_per_pixel(color));
  if (!expected || *expected != bytes.size()) return fail(dimension_error());
  // A zero side with an empty buffer passes the comparison above as 0 == 0, so it needs its own
  // test.
  if (width == 0 || height == 0) return fail(dimension_error());
  return Unit{};
}

CodecResult<Unit> encode_image_to_format(std::vector<uint8_t>& out, std::span<const uint8_t> bytes,
                                         uint32_t width, uint32_t height, ColorType color,
                                         SourceFormat format) {
  switch (format) {
    case SourceFormat::Bmp:
      return encode_bmp(out, bytes, width, height, color);
    case SourceFormat::Ico:
      return encode_ico(out, bytes, width, height, color);
    case SourceFormat::Tiff:
      return encode_tiff(out, bytes, width, height, color);
    case SourceFormat::Pnm:
      return encode_pnm(out, bytes, width, height, color);
    case SourceFormat::Tga:
      return encode_tga(out, bytes, width, height, color);
    default: {
      // The format is named as an encoding target here, hence the backquotes.
      std::string text = "The image format `";
      text += image_format_name(format);
      text += "` is not supported";
      return fail(ImageError{std::move(text)});
    }
  }
}

}  // namespace imgbind::codec
