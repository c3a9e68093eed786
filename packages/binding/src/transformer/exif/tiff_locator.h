#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace imgbind::exif {

// The TIFF structure that holds an input's EXIF data: the whole input when it is a TIFF
// file, the body of the "Exif" APP1 segment of a JPEG file; nothing otherwise.
std::optional<std::span<const uint8_t>> find_tiff_structure(std::span<const uint8_t> bytes);

}  // namespace imgbind::exif
