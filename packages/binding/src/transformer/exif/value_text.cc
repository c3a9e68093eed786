/*
 * Turns a parsed EXIF entry into readable text. The rule stored with the entry's tag picks a
 * formatter in rule_text, and an entry without tag information goes to the generic text.
 * exif_entry_text then adds a unit, reference or side taken from a related entry in the same list.
 * Formatters report a value they cannot read by an empty string rather than an error.
 */
#include "transformer/exif/value_text.h"

#include <algorithm>

#include "transformer/exif/number_text.h"
#include "transformer/exif/text_rules.h"
#include "transformer/exif/unicode_text.h"

namespace imgbind::exif {
namespace {

using R = TextRule;

// An absent value gives an empty text, while a value that is present but not listed still gets a
// text that names it.
std::string choice_text(const ExifTagInfo& info, std::optional<uint32_t> value) {
  if (!value) return {};
  for (const Choice& c : info.choices) {
    if (c.value == *value) return std::string(c.text);
  }
  return unknown_choice_text(info.tag, *value);
}

std::string ascii_choice_text(const ExifTagInfo& info, const TiffValue& v) {
  if (!v.is(TiffType::Ascii)) return {};
  const std::string text = ascii_text(v);
  if (text.size() == 1) {
    for (const Choice& c : info.choices) {
      // The cast keeps a byte above 0x7F from becoming negative where char is signed.
      if (c.value == static_cast<uint8_t>(text[0])) return std::string(c.text);
    }
  }
  // Also reached by texts that are not exactly one character long; an empty one gives "Unknown
  // ()".
  return "Unknown (" + text + ")";
}

std::string altitude_ref_text(const TiffValue& v) {
  const std::optional<uint32_t> side = first_unsigned(v, TiffType::U8);
  if (!side) return {};
  if (*side == 0) return "Above sea level";
  if (*side == 1) return "Below sea level";
  // Values above 1 are taken as below sea level here, in step with is_below_sea_level, which
  // treats every nonzero side that way.
  return "Unknown, assumed below sea level (" + std::to_string(*side) + ")";
}

std::string fixed_rule_text(const ExifTagInfo& info, const TiffValue& v) {
  // The type comes from the tag, so a tag described as signed rational and one described as
  // unsigned share this formatter.
  const std::optional<double> x = rational_at(v, 0, info.type);
  if (!x) return {};
  return std::string(info.prefix) + fixed_text(*x, info.places) + std::string(info.suffix);
}

std::string decimal_rule_text(const ExifTagInfo& info, const TiffValue& v, bool any_sign) {
  std::optional<double> x = rational_at(v, 0, TiffType::URational);
  // The signed reading is tried just when the unsigned one fails and the rule allows both.
  if (!x && any_sign) x = rational_at(v, 0, TiffType::IRational);
  if (!x) return {};
  return shortest_text(*x) + std::string(info.suffix);
}

std::string rational_list_text(const TiffValue& v) {
  if (!v.is(TiffType::URational)) return {};
  std::string out;
  // The bound is available(), not count, so a field cut short gives the values its bytes hold in
  // full.
  for (uint32_t i = 0; i < v.available(); ++i) out += shortest_text(v.urational_at(i).value());
  return out;
}

std::string brightness_text(const TiffValue& v) {
  if (!v.is(TiffType::IRational) || v.available() == 0) return {};
  const IRational r = v.irational_at(0);
  // A numerator of -1 marks an unknown brightness whatever the denominator is, so it is tested
  // before the division.
  if (r.num == -1) return "Unknown";
  return fixed_text(r.value(), 1) + " APEX";
}

std::string first_byte_text(const ExifTagInfo& info, const TiffValue& v) {
  if (!v.is(TiffType::Undefined)) return {};
  const bool has_byte = v.available() > 0;
  // The two rules differ on an empty value: FileSource calls it "Unknown", SceneType gives an
  // empty text. has_byte comes first in the condition because unsigned_at(0) would read past an
  // empty span.
  if (info.rule == R::FileSource) return has_byte && v.unsigned_at(0) == 3 ? "DSC" : "Unknown";
  if (!has_byte) return {};
  if (v.unsigned_at(0) == 1) return "Directly photographed image";
  return unknown_choice_text(info.tag, v.unsigned_at(0));
}

std::string subject_location_text(const TiffValue& v) {
  // Both coordinates are needed, so a single value gives an empty text instead of half a position.
  if (!v.is(TiffType::U16) || v.available() < 2) return {};
  return "at pixel " + std::to_string(v.unsigned_at(0)) + "," + std::to_string(v.unsigned_at(1));
}

// Each case checks the value's type itself or leaves that to its formatter, so a field stored with
// an unexpected type can be passed in as it is.
std::string rule_text(const ExifTagInfo& info, const TiffValue& v) {
  switch (info.rule) {
    case R::Generic:
      return generic_text(v);
    case R::Enumeration:
      return choice_text(info, first_unsigned(v, TiffType::U16));
    case R::AsciiChoice:
      return ascii_choice_text(info, v);
    case R::AltitudeRef:
      return altitude_ref_text(v);
    case R::GpsCoordinate:
      return gps_coordinate_text(v);
    case R::GpsTimestamp:
      return gps_timestamp_text(v);
    case R::Fixed:
      return fixed_rule_text(info, v);
    case R::Decimal:
    case R::DecimalAnyRational:
      return decimal_rule_text(info, v, info.rule == R::DecimalAnyRational);
    case R::EncodedText:
      return encoded_text(v);
    case R::RationalList:
      return rational_list_text(v);
    case R::ExposureTime:
      return exposure_time_text(v);
    case R::IsoSpeed:
      return iso_speed_text(v);
    case R::Blob:
      // Gives the number of bytes at hand, which can be less than the field's count when the data
      // is cut short.
      return v.is(TiffType::Undefined) ? "Blob of " + std::to_string(v.bytes.size()) + " bytes"
                                       : std::string();
    case R::BytesText:
      return v.is(TiffType::Undefined) ? utf8_lossy(v.bytes) : std::string();
    case R::Brightness:
      return brightness_text(v);
    case R::Flash: {
      const std::optional<uint32_t> flash = first_unsigned(v, TiffType::U16);
      return flash ? flash_text(*flash) : std::string();
    }
    case R::UnsignedSuffix: {
      const std::optional<uint32_t> n = first_unsigned(v, TiffType::U16);
      return n ? std::to_string(*n) + std::string(info.suffix) : std::string();
    }
    case R::SubjectArea:
      return subject_area_text(v);
    case R::SubjectLocation:
      return subject_location_text(v);
    case R::FileSource:
    case R::SceneType:
      return first_byte_text(info, v);
    case R::LensSpecification:
      return lens_specification_text(v);
  }
  return {};
}

// With duplicate tags the earliest entry wins. The pointer leads into the caller's entries and is
// valid as long as they are; null means the tag is absent.
const ExifEntry* first_with_tag(std::span<const ExifEntry> entries, uint16_t tag) {
  const auto it = std::find_if(entries.begin(), entries.end(),
                               [tag](const ExifEntry& e) { return e.tag == tag; });
  return it != entries.end() ? &*it : nullptr;
}

// A reference that cannot be read as U8 counts as not below, so no side is added to the altitude.
bool is_below_sea_level(const ExifEntry& ref) {
  const std::optional<uint32_t> side = first_unsigned(ref.value, TiffType::U8);
  return side && *side != 0;
}

}  // namespace

std::string exif_value_text(const ExifEntry& entry) {
  return entry.info ? rule_text(*entry.info, entry.value) : generic_text(entry.value);
}

// The index must lie within entries, as it is not checked.
std::string exif_entry_text(std::span<const ExifEntry> entries, size_t index) {
  const ExifEntry& entry = entries[index];
  std::string text = exif_value_text(entry);
  if (!entry.info || entry.info->completion == Completion::None) return text;
  const ExifEntry* related = first_with_tag(entries, entry.info->related);
  // Without the related entry the value's own text stands alone.
  if (!related) return text;
  switch (entry.info->completion) {
    case Completion::Reference:
      // The related entry is rendered by exif_value_text, without its own completion, so two tags
      // that name each other cannot recurse.
      text.append(" ").append(exif_value_text(*related));
      break;
    case Completion::PixelsPer:
      text.append(" pixels per ").append(exif_value_text(*related));
      break;
    case Completion::BelowSeaLevel:
      if (is_below_sea_level(*related)) text += " below sea level";
      break;
    // None has already returned above; the case just completes the switch.
    case Completion::None:
      break;
  }
  return text;
}

}  // namespace imgbind::exif
