#pragma once

// The text rules behind exif_value_text, shared by its source files.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "transformer/exif/tiff_value.h"

namespace imgbind::exif {

// Every byte in decimal, joined with nothing between them.
std::string byte_list(std::span<const uint8_t> bytes);
// The values of a U8, U16 or U32 value in decimal, joined with nothing between them.
std::string unsigned_list(const TiffValue& v);
// An Ascii value's text without its trailing NUL bytes.
std::string ascii_text(const TiffValue& v);
// The value as it is, whatever its type.
std::string generic_text(const TiffValue& v);

// The i-th value of a rational of `type` as a 64-bit float; nothing for another type or
// a missing value.
std::optional<double> rational_at(const TiffValue& v, uint32_t i, TiffType type);
// The first value of an integer of `type`.
std::optional<uint32_t> first_unsigned(const TiffValue& v, TiffType type);
// "Unknown (0112=2)": a value that the tag's choices do not list.
std::string unknown_choice_text(uint16_t tag, uint32_t value);

std::string gps_coordinate_text(const TiffValue& v);
std::string gps_timestamp_text(const TiffValue& v);
std::string exposure_time_text(const TiffValue& v);
std::string iso_speed_text(const TiffValue& v);
std::string flash_text(uint32_t flash);
std::string subject_area_text(const TiffValue& v);
std::string lens_specification_text(const TiffValue& v);
// A user comment: an 8-byte preamble naming the encoding, then the text.
std::string encoded_text(const TiffValue& v);

}  // namespace imgbind::exif
