#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/image.h"

namespace imgbind::exif {

// EXIF tag display name → readable text of its value.
using ExifMap = std::unordered_map<std::string, std::string>;

struct ExifResult {
  ExifMap map;
  std::optional<uint16_t> orientation;
};

// Receives each warning line, without its newline.
using ExifWarningSink = std::function<void(std::string_view line)>;

// Writes the line and its newline with one call, so lines of concurrent readings do not
// interleave.
void write_warning_to_stderr(std::string_view line);

// Reads the EXIF fields and the EXIF orientation of a JPEG or TIFF input. Nothing is
// found for other formats, inputs of 10 bytes or fewer, inputs without EXIF data and
// EXIF data that cannot be read; the warnings met are passed to `sink` even then.
std::optional<ExifResult> read_exif(std::span<const uint8_t> bytes, SourceFormat format,
                                    const ExifWarningSink& sink = write_warning_to_stderr);

}  // namespace imgbind::exif
