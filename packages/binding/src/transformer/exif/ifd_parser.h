#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "transformer/exif/tag_table.h"
#include "transformer/exif/tiff_value.h"

namespace imgbind::exif {

enum class ExifDirectory : uint8_t { Ifd0, Exif, Gps };

// One directory entry. Its value views the TIFF data it was read from.
struct ExifEntry {
  uint16_t tag = kUnknownTag;  // kUnknownTag when the table does not know the tag
  ExifDirectory directory = ExifDirectory::Ifd0;
  TiffValue value;
  const ExifTagInfo* info = nullptr;  // null for unknown tags
};

enum class ExifReadError : uint8_t {
  Header,     // no TIFF byte-order mark, or the first directory lies outside the data
  Directory,  // a directory or sub-directory that does not fit in the data
};

// Crafted files can point many sub-directory entries at large directories; reading stops
// following sub-directories once this many entries have been read.
inline constexpr size_t kMaxExifEntries = size_t{1} << 17;

// Walks the first image directory of a TIFF structure, then the Exif and GPS
// sub-directories it points to (in the order of its pointer entries, never deeper).
// Entries whose value lies outside the data are dropped. Type and count mismatches of
// known tags are appended to `warnings`, also when the reading fails afterwards.
Result<std::vector<ExifEntry>, ExifReadError> parse_exif_ifds(std::span<const uint8_t> tiff,
                                                              std::vector<std::string>& warnings);

}  // namespace imgbind::exif
