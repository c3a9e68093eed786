/*
 * Decodes a BMP file by checking its 14-byte file header, parsing the DIB header behind it,
 * allocating an image of the size found and filling it with pixels.
 */
#include "codec/bmp/dib.h"
#include "codec/byte_io.h"
#include "codec/decoders.h"

namespace imgbind::codec {

namespace {

constexpr size_t kFileHeaderSize = 14;

}  // namespace

CodecResult<DecodedImage> decode_bmp(std::span<const uint8_t> bytes, Limits& limits) {
  if (!fits(bytes, 0, kFileHeaderSize) || bytes[0] != 'B' || bytes[1] != 'M') {
    return fail(decoding_error(SourceFormat::Bmp, "invalid file header"));
  }
  const uint32_t pixel_offset = load_u32le(bytes.data() + 10);
  IMGBIND_ASSIGN_OR_RETURN(const dib::DibInfo info,
                           dib::read_dib_header(bytes, kFileHeaderSize, pixel_offset,
                                                dib::Container::Bitmap, SourceFormat::Bmp));
  const ColorType layout = info.alpha ? ColorType::Rgba8 : ColorType::Rgb8;
  IMGBIND_ASSIGN_OR_RETURN(DecodedImage image,
                           allocate_image(layout, info.width, info.height, limits));
  // The returned alpha flag is dropped: an image whose alpha was 0 everywhere stays Rgba8, already
  // made opaque.
  IMGBIND_RETURN_IF_ERROR(dib::read_dib_pixels(bytes, info, image, SourceFormat::Bmp));
  return image;
}

}  // namespace imgbind::codec
