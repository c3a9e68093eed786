#pragma once

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "codec/image_error.h"

namespace imgbind::codec::tiff {

// The bytes libtiff reads through the client procedures, and the last error it reported
// on this handle. Must outlive the TIFF handle opened over it.
struct TiffSource {
  std::span<const uint8_t> bytes;
  uint64_t position = 0;
  std::string last_error;
};

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Opens the first directory of `source` read-only. Warnings are dropped and errors are
// kept in source.last_error; no single libtiff allocation may exceed `max_single_alloc`.
CodecResult<TiffPtr> open_tiff(TiffSource& source, uint64_t max_single_alloc);

// decoding_error with libtiff's last error text, or `fallback` when it reported none.
ImageError tiff_error(const TiffSource& source, std::string_view fallback);

}  // namespace imgbind::codec::tiff
