#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "transformer/exif/tiff_value.h"

namespace imgbind::exif {

// Marks the entries of tags that the table does not know; they never reach the map.
inline constexpr uint16_t kUnknownTag = 0xFFFF;
inline constexpr std::string_view kUnknownTagName =
    "Unknown to this library, or manufacturer-specific";

inline constexpr uint16_t kOrientationTag = 0x0112;
inline constexpr uint16_t kExifIfdTag = 0x8769;
inline constexpr uint16_t kGpsIfdTag = 0x8825;

// How the readable text of a tag's value is made.
enum class TextRule : uint8_t {
  Generic,             // the value as it is, whatever its type
  Enumeration,         // first U16 value looked up in `choices`
  AsciiChoice,         // one-character text looked up in `choices`
  AltitudeRef,         // first U8 value: above or below sea level
  GpsCoordinate,       // degrees, minutes, seconds
  GpsTimestamp,        // hours, minutes, seconds UTC
  Fixed,               // prefix + rational with `places` digits + suffix
  Decimal,             // shortest decimal of the rational + suffix
  DecimalAnyRational,  // as Decimal, signed rationals accepted too
  EncodedText,         // 8-byte encoding preamble, then the text
  RationalList,        // every rational in decimal
  ExposureTime,
  IsoSpeed,
  Blob,       // only the byte count
  BytesText,  // the bytes read as UTF-8
  Brightness,
  Flash,
  UnsignedSuffix,  // first U16 value + suffix
  SubjectArea,
  SubjectLocation,
  FileSource,
  SceneType,
  LensSpecification,
};

// Text added once every directory is read, from the first entry of `related`.
enum class Completion : uint8_t {
  None,
  Reference,      // " " + the related text
  PixelsPer,      // " pixels per " + the related text
  BelowSeaLevel,  // " below sea level" when the related U8 value is not 0
};

struct Choice {
  uint32_t value;  // the number, or the character of a one-character text
  std::string_view text;
};

struct CountRange {
  uint32_t min = 0;
  uint32_t max = std::numeric_limits<uint32_t>::max();
  constexpr bool bounded() const { return min != 0 || max != std::numeric_limits<uint32_t>::max(); }
};
inline constexpr CountRange kAnyCount{};

struct ExifTagInfo {
  uint16_t tag;
  std::string_view name;        // display name, the map key
  std::string_view identifier;  // named in the count warning
  TiffType type;
  CountRange count;
  TextRule rule;
  std::span<const Choice> choices = {};
  uint8_t places = 0;
  std::string_view prefix = {};
  std::string_view suffix = {};
  Completion completion = Completion::None;
  uint16_t related = 0;
};

// The known tags, sorted by number.
std::span<const ExifTagInfo> exif_tag_table();
const ExifTagInfo* find_exif_tag(uint16_t tag);
// The display name of a known tag; any other number gives the unknown marker's name.
std::string_view exif_tag_name(uint16_t tag);

}  // namespace imgbind::exif
