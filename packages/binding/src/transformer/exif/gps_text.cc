/*
 * Formats GPS positions and times from three unsigned rationals; a wrong type or fewer than three
 * values gives an empty string.
 */
#include "transformer/exif/number_text.h"
#include "transformer/exif/text_rules.h"

namespace imgbind::exif {

std::string gps_coordinate_text(const TiffValue& v) {
  if (!v.is(TiffType::URational) || v.available() < 3) return {};
  const URational deg = v.urational_at(0);
  const URational min = v.urational_at(1);
  const URational sec = v.urational_at(2);
  // The denominators decide the form. Whole degrees and minutes give 35°30'15.00"; 35/1, 305/10,
  // 0/1 gives 35°30.5000'; fractional degrees fold everything into decimal degrees.
  if (deg.den == 1 && min.den == 1) {
    return std::to_string(deg.num) + "°" + std::to_string(min.num) + "'" +
           fixed_text(sec.value(), 2) + "\"";
  }
  if (deg.den == 1) {
    return std::to_string(deg.num) + "°" + fixed_text(min.value() + sec.value() / 60, 4) + "'";
  }
  return fixed_text(deg.value() + min.value() / 60 + sec.value() / 3600, 7) + "°";
}

std::string gps_timestamp_text(const TiffValue& v) {
  if (!v.is(TiffType::URational) || v.available() < 3) return {};
  return fixed_text(v.urational_at(0).value(), 0, 2) + ":" +
         fixed_text(v.urational_at(1).value(), 0, 2) + ":" +
         fixed_text(v.urational_at(2).value(), 1, 4) + " UTC";
}

}  // namespace imgbind::exif
