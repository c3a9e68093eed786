#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "transformer/exif/ifd_parser.h"

namespace imgbind::exif {

// The readable text of an entry's value by its tag's rule; unknown tags give the value
// as it is. A value of a type the rule cannot read gives an empty text.
std::string exif_value_text(const ExifEntry& entry);

// The entry's text completed from the first entry of its related tag in `entries`
// (coordinate references, speed and distance units, resolution units, altitude side).
// Texts are made on demand: many entries may share one large value.
std::string exif_entry_text(std::span<const ExifEntry> entries, size_t index);

}  // namespace imgbind::exif
