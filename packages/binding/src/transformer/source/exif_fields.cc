#include "transformer/source/exif_fields.h"

namespace imgbind::transformer {

// The EXIF reader is not wired in yet: every source reads as having no EXIF fields.
std::optional<ExifFields> read_exif_fields(std::span<const uint8_t>, SourceFormat) {
  return std::nullopt;
}

}  // namespace imgbind::transformer
