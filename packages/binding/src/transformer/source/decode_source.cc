#include "transformer/source/decode_source.h"

#include <string>

#include "codec/avif/avif_decoder.h"
#include "codec/decode.h"
#include "transformer/exif/read_exif.h"
#include "transformer/source/signature.h"

namespace imgbind::transformer {

namespace {

Result<DecodedImage> decode_pixels(std::span<const uint8_t> bytes, SourceFormat format) {
  if (format == SourceFormat::Avif) return codec::decode_avif(bytes);
  auto decoded = codec::decode_image_from_memory(bytes, format, codec::Limits{});
  if (!decoded.ok()) {
    return fail(Error{Status::InvalidArg, "Decode image failed " + decoded.error().text});
  }
  return std::move(decoded).value();
}

}  // namespace

Result<const DecodedImage*> decode_source(std::span<const uint8_t> bytes, DecodeCache& cache,
                                          bool read_exif) {
  std::lock_guard guard(cache.lock);
  if (cache.decoded()) {
    if (read_exif && !cache.exif_read) {
      if (auto found = exif::read_exif(bytes, cache.format)) {
        cache.exif = std::move(found->map);
        cache.orientation = found->orientation;
      }
      // Set even when nothing was found, so a source without EXIF data is not searched again.
      cache.exif_read = true;
    }
    return &*cache.image;
  }

  const auto format = guess_format(bytes);
  if (!format) {
    return fail(Error{Status::InvalidArg,
                      "Guess format from input image failed The image format could not be "
                      "determined"});
  }

  // Held in a local until the pixels have decoded, because a failure below must leave the cache
  // untouched.
  exif::ExifResult exif;
  if (read_exif) {
    if (auto found = exif::read_exif(bytes, *format)) exif = std::move(*found);
  }

  IMGBIND_ASSIGN_OR_RETURN(DecodedImage image, decode_pixels(bytes, *format));
  // The layout has to be read before the image is moved into the cache.
  cache.decoded_color = image.layout;
  cache.image = std::move(image);
  cache.exif = std::move(exif.map);
  cache.orientation = exif.orientation;
  cache.exif_read = read_exif;
  cache.format = *format;
  return &*cache.image;
}

}  // namespace imgbind::transformer
