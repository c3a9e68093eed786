/*
 * Decodes a TIFF held in memory: opens a handle over the bytes, reads the dimensions, then copies
 * the samples as stored if a layout fits, or else goes through libtiff's RGBA conversion.
 */
#include "codec/decoders.h"
#include "codec/tiff/tiff_native.h"
#include "codec/tiff/tiff_rgba.h"
#include "codec/tiff/tiff_source.h"

namespace imgbind::codec {

// Only the first directory is read.
CodecResult<DecodedImage> decode_tiff(std::span<const uint8_t> bytes, Limits& limits) {
  // Declared ahead of the handle, so it is destroyed after it.
  tiff::TiffSource source{bytes};
  IMGBIND_ASSIGN_OR_RETURN(tiff::TiffPtr tif, tiff::open_tiff(source, limits.max_alloc));
  uint32_t width = 0, height = 0;
  // A missing tag leaves the zero in place, which the check below rejects.
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
  if (width == 0 || height == 0) {
    return fail(decoding_error(SourceFormat::Tiff, "the image has no pixels"));
  }
  if (const auto native = tiff::native_layout(tif.get())) {
    return tiff::read_native(tif.get(), *native, width, height, source, limits);
  }
  return tiff::read_rgba(tif.get(), width, height, source, limits);
}

}  // namespace imgbind::codec
