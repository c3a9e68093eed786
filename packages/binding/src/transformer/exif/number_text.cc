/*
 * Turns floating-point values into text through std::to_chars, so the locale plays no part. The
 * shortest form is first made in scientific notation and then rearranged into plain digits, while
 * the fixed form is only padded. Both paths handle infinities and NaN before any conversion.
 */
#include "transformer/exif/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace imgbind::exif {
namespace {

std::string non_finite_text(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-inf" : "inf";
}

// Lays out scientific digits ("-1.25e+02") in positional form ("-125").
std::string positional(std::string_view scientific) {
  std::string out;
  if (!scientific.empty() && scientific.front() == '-') {
    out.push_back('-');
    scientific.remove_prefix(1);
  }
  const size_t e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  const int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());
  const long point = static_cast<long>(exponent) + 1;  // digits before the decimal point
  const long n = static_cast<long>(digits.size());
  // "5e-03" has exponent -3, so point is -2 and the result is "0." plus two zeros plus "5".
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else if (point >= n) {
    // "7.2e+01" has two digits and point 2, so no decimal point is written; "7e+02" gets two zeros
    // appended.
    out += digits;
    out.append(static_cast<size_t>(point - n), '0');
  } else {
    out += digits.substr(0, static_cast<size_t>(point));
    out.push_back('.');
    out += digits.substr(static_cast<size_t>(point));
  }
  return out;
}

// F stays float for float input, so 0.1f gives "0.1" and not the longer digits of its double
// value.
template <class F>
std::string shortest(F value) {
  if (!std::isfinite(value)) return non_finite_text(value);
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (res.ec != std::errc()) return {};
  return positional(std::string_view(buf, static_cast<size_t>(res.ptr - buf)));
}

}  // namespace

std::string shortest_text(double value) { return shortest(value); }
std::string shortest_text(float value) { return shortest(value); }

std::string fixed_text(double value, int places, int width) {
  if (!std::isfinite(value)) {
    std::string text = non_finite_text(value);
    if (text.size() < static_cast<size_t>(width)) text.insert(0, width - text.size(), ' ');
    return text;
  }
  // The largest double has 309 digits before the point.
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, places);
  if (res.ec != std::errc()) return {};
  std::string text(buf, res.ptr);
  // Zeros go in after a minus sign: "-1.5" with width 6 becomes "-001.5".
  const size_t sign = text.front() == '-' ? 1 : 0;
  if (text.size() < static_cast<size_t>(width)) text.insert(sign, width - text.size(), '0');
  return text;
}

}  // namespace imgbind::exif
