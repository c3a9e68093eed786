#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "common/image.h"
#include "transformer/source/decode_cache.h"

namespace imgbind::transformer {

struct ExifFields {
  ExifMap map;
  std::optional<uint16_t> orientation;
};

// The EXIF fields of a JPEG or TIFF source; nothing for other formats or unreadable data.
std::optional<ExifFields> read_exif_fields(std::span<const uint8_t> bytes, SourceFormat format);

}  // namespace imgbind::transformer
