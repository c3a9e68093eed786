/*
 * Phrases camera settings from EXIF values as readable text. Except for flash_text, which takes
 * plain bits, each function first checks the value's type and gives an empty string when it does
 * not match. Values are read by index only after the available count shows that they exist.
 */
#include <cmath>

#include "transformer/exif/number_text.h"
#include "transformer/exif/text_rules.h"

namespace imgbind::exif {
namespace {

std::string u16_at(const TiffValue& v, uint32_t i) { return std::to_string(v.unsigned_at(i)); }

}  // namespace

// A numerator of 1 keeps its exact denominator, so 1/250 prints as 1/250 s. Other fractions are
// inverted: 10/2500 is 0.004 and also gives 1/250 s, 3/10 gives 1/3.3 s, and 5/2 gives 2.5 s.
std::string exposure_time_text(const TiffValue& v) {
  if (!v.is(TiffType::URational) || v.available() == 0) return {};
  const URational r = v.urational_at(0);
  if (r.num == 1 && r.den > 1) return "1/" + std::to_string(r.den) + " s";
  const double x = r.value();
  if (x < 0.1) return "1/" + fixed_text(1 / x, 0) + " s";
  if (x < 1) return "1/" + fixed_text(1 / x, 1) + " s";
  return fixed_text(x, 1) + " s";
}

std::string iso_speed_text(const TiffValue& v) {
  if (!v.is(TiffType::U16)) return {};
  const uint32_t n = v.available();
  if (n == 1) return "ISO " + u16_at(v, 0);
  if (n == 2 || n == 3) return "ISO " + u16_at(v, 0) + " latitude " + u16_at(v, 1);
  return "Unknown (" + unsigned_list(v) + ")";
}

// Bit 0x20 overrides all the others. For 0x09 the fired bit and bit 0x08 are set, which gives
// "Fired. Forced fire. No redeye reduction. ", with the trailing space kept.
std::string flash_text(uint32_t flash) {
  if (flash & 0x20) return "Does not have a flash.";
  const bool fired = flash & 0x01;
  std::string_view strobe, mode, redeye;
  if (fired) {
    redeye = (flash & 0x40) ? "Redeye reduction. " : "No redeye reduction. ";
    // Both bits have to be tested before 0x04 alone, or a detected return would be reported as not
    // detected.
    if ((flash & 0x06) == 0x06) {
      strobe = "Strobe ret detected. ";
    } else if (flash & 0x04) {
      strobe = "Strobe ret not detected. ";
    }
  }
  if (flash & 0x10) {
    // Bit 0x10 is the upper bit of this two-bit field, so the setting can only be 2 or 3 here.
    const uint32_t setting = (flash >> 3) & 0x03;
    if (setting == 2) mode = "Forced suppresion. ";
    if (setting == 3) strobe = "Auto mode. ";
  } else if (flash & 0x08) {
    mode = "Forced fire. ";
  }
  std::string out = fired ? "Fired. " : "Did not fire. ";
  return out.append(strobe).append(mode).append(redeye);
}

std::string subject_area_text(const TiffValue& v) {
  if (!v.is(TiffType::U16)) return {};
  // The shared prefix is built only when two values exist; other counts end in the default branch
  // or never use it.
  const std::string at = v.available() >= 2 ? u16_at(v, 0) + "," + u16_at(v, 1) : "";
  switch (v.available()) {
    case 2:
      return "at pixel " + at;
    case 3:
      return "at center " + at + " radius " + u16_at(v, 2);
    case 4:
      return "at rectangle " + at + " width " + u16_at(v, 2) + " height " + u16_at(v, 3);
    default:
      return "Unknown (" + unsigned_list(v) + ") ";
  }
}

std::string lens_specification_text(const TiffValue& v) {
  if (!v.is(TiffType::URational) || v.available() < 4) return {};
  const URational shortest = v.urational_at(0);
  const URational longest = v.urational_at(1);
  const double f_short = v.urational_at(2).value();
  const double f_long = v.urational_at(3).value();
  const std::string first = shortest_text(shortest.value());
  // Compares the raw fractions, not their values, so 50/1 and 100/2 count as a range. Equal ends
  // with a third value of 14/10 give "50 mm f/1.4".
  if (shortest.num == longest.num && shortest.den == longest.den) {
    return first + " mm f/" + (std::isfinite(f_short) ? fixed_text(f_short, 1) : "unknown");
  }
  const std::string range = first + "-" + shortest_text(longest.value()) + " mm f/";
  if (std::isfinite(f_short) && std::isfinite(f_long)) {
    return range + fixed_text(f_short, 1) + "-" + fixed_text(f_long, 1);
  }
  return range + "unknown";
}

}  // namespace imgbind::exif
