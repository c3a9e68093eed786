#pragma once

#include <tiffio.h>

#include <optional>

#include "codec/image_error.h"
#include "codec/tiff/tiff_source.h"
#include "common/image.h"

namespace imgbind::codec::tiff {

// How a directory whose samples map onto one of the decoded layouts is stored.
struct NativeLayout {
  ColorType layout;
  uint16_t samples_per_pixel;  // stored samples, at least the layout's channels
  bool planar;                 // one plane per sample instead of interleaved samples
  bool min_is_white;           // gray stored inverted
  bool associated_alpha;       // colour stored premultiplied by alpha
};

// The native layout of the current directory, or nothing when it needs libtiff's RGBA
// conversion (palette, YCbCr, CMYK, bit depths other than 8 and 16, ...).
std::optional<NativeLayout> native_layout(TIFF* tif);

// Reads the directory's samples into a freshly allocated image of `native.layout`.
CodecResult<DecodedImage> read_native(TIFF* tif, const NativeLayout& native, uint32_t width,
                                      uint32_t height, TiffSource& source, Limits& limits);

}  // namespace imgbind::codec::tiff
