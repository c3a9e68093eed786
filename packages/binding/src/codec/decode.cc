#include "codec/decode.h"

#include "codec/decoders.h"

namespace imgbind::codec {

CodecResult<DecodedImage> decode_image_from_memory(std::span<const uint8_t> bytes,
                                                   SourceFormat format, Limits limits) {
  switch (format) {
    case SourceFormat::Png:
      return decode_png(bytes, limits);
    case SourceFormat::Jpeg:
      return decode_jpeg(bytes, limits);
    case SourceFormat::WebP:
      return decode_webp(bytes, limits);
    case SourceFormat::Pnm:
      return decode_pnm(bytes, limits);
    case SourceFormat::Tiff:
      return decode_tiff(bytes, limits);
    case SourceFormat::Dds:
      return decode_dds(bytes, limits);
    case SourceFormat::Bmp:
      return decode_bmp(bytes, limits);
    case SourceFormat::Ico:
      return decode_ico(bytes, limits);
    case SourceFormat::Hdr:
      return decode_hdr(bytes, limits);
    default:
      // Recognised, but the codec has no decoder for it (TGA is never recognised by
      // signature; the codec has no TGA reader either).
      return fail(unsupported_format_error(format));
  }
}

}  // namespace imgbind::codec
