#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/image.h"
#include "transformer/exif/read_exif.h"

namespace imgbind::transformer {

using exif::ExifMap;

// What one source decodes to, filled once by its first successful decode. The image, its
// colour type and format never change afterwards and are read without the lock; the
// EXIF fields may be filled once more by a later call that asks for them, so readers
// copy those under the lock.
struct DecodeCache {
  std::mutex lock;
  std::optional<DecodedImage> image;
  ExifMap exif;
  std::optional<uint16_t> orientation;
  bool exif_read = false;
  ColorType decoded_color = ColorType::Rgba8;
  SourceFormat format = SourceFormat::Png;

  bool decoded() const { return image.has_value(); }
};

}  // namespace imgbind::transformer
