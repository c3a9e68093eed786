#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/image.h"
#include "common/result.h"
#include "transformer/source/image_source.h"

namespace imgbind::transformer {

// What metadata reports, copied out of a source's decode cache.
struct Metadata {
  uint32_t width = 0;
  uint32_t height = 0;
  std::optional<ExifMap> exif;  // absent when no field is known
  std::optional<uint32_t> orientation;
  std::string format;  // lower-case container name
  ColorType color_type = ColorType::Rgba8;
};

// Decodes the source if needed (reading EXIF when asked) and copies the cache's fields.
Result<Metadata> compute_metadata(ImageSource& source, bool with_exif);

}  // namespace imgbind::transformer
