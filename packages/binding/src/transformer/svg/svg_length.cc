/*
 * Reads SVG lengths and view boxes, and counts the numbers in lists and path data. The two parsers
 * move an index through the text with shared helpers and fail unless they consume all of it; the
 * counter runs on its own pointer and stops at what it can't read, keeping the count so far.
 */
#include "transformer/svg/svg_length.h"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

namespace imgbind::transformer::svg {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

void skip_blanks(std::string_view s, size_t& i) {
  while (i < s.size() && is_blank(s[i])) ++i;
}

size_t skip_digits(std::string_view s, size_t i) {
  while (i < s.size() && is_digit(s[i])) ++i;
  return i;
}

// A number in the SVG grammar: sign, digits with an optional fraction, optional exponent.
// An `e` not followed by digits belongs to the unit ("1em").
std::optional<double> parse_number(std::string_view s, size_t& i) {
  // The end of the number is found by the grammar first and converted after; `i` moves only on
  // success.
  size_t j = i;
  if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
  const size_t int_end = skip_digits(s, j);
  size_t end = int_end;
  if (end < s.size() && s[end] == '.') end = skip_digits(s, end + 1);
  if (int_end == j && end <= int_end + 1) return std::nullopt;  // no digit at all
  if (end < s.size() && (s[end] == 'e' || s[end] == 'E')) {
    // In "2em" no digit follows the `e`, so the number ends after the 2; in "1.5e2px" it takes in
    // the exponent and ends before the `p`.
    size_t k = end + 1;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    if (k < s.size() && is_digit(s[k])) end = skip_digits(s, k);
  }
  // from_chars accepts a leading minus but no plus.
  const size_t from = s[i] == '+' ? i + 1 : i;
  double value = 0;
  const auto parsed = std::from_chars(s.data() + from, s.data() + end, value);
  // from_chars leaves the value untouched here, so it is set by hand. parse_length passes an
  // infinity on, parse_view_box refuses it.
  if (parsed.ec == std::errc::result_out_of_range) {
    // Too large stands for infinity, too small (a negative exponent) for zero.
    const bool tiny = s.substr(i, end - i).find("e-") != std::string_view::npos ||
                      s.substr(i, end - i).find("E-") != std::string_view::npos;
    value = tiny ? 0.0 : HUGE_VAL;
    if (s[i] == '-') value = -value;
  } else if (parsed.ec != std::errc() || parsed.ptr != s.data() + end) {
    return std::nullopt;
  }
  i = end;
  return value;
}

std::optional<LengthUnit> parse_unit(std::string_view unit) {
  static constexpr std::array<std::pair<std::string_view, LengthUnit>, 10> kUnits = {{
      {"", LengthUnit::None},
      {"px", LengthUnit::Px},
      {"pt", LengthUnit::Pt},
      {"pc", LengthUnit::Pc},
      {"mm", LengthUnit::Mm},
      {"cm", LengthUnit::Cm},
      {"in", LengthUnit::In},
      {"em", LengthUnit::Em},
      {"ex", LengthUnit::Ex},
      {"%", LengthUnit::Percent},
  }};
  // The match is exact, so "PX" is no unit.
  for (const auto& [name, unit_value] : kUnits) {
    if (name == unit) return unit_value;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Length> parse_length(std::string_view text) {
  size_t i = 0;
  skip_blanks(text, i);
  const auto number = parse_number(text, i);
  if (!number) return std::nullopt;
  size_t unit_end = i;
  while (unit_end < text.size() && !is_blank(text[unit_end])) ++unit_end;
  const auto unit = parse_unit(text.substr(i, unit_end - i));
  if (!unit) return std::nullopt;
  i = unit_end;
  skip_blanks(text, i);
  // Refuses "12 px": the blank ends an empty unit, and the `p` is left over.
  if (i != text.size()) return std::nullopt;
  return Length{*number, *unit};
}

std::optional<ViewBox> parse_view_box(std::string_view text) {
  std::array<double, 4> v{};
  size_t i = 0;
  for (size_t n = 0; n < v.size(); ++n) {
    skip_blanks(text, i);
    // One comma at most between two numbers and none before the first; a second one makes
    // parse_number fail.
    if (n > 0 && i < text.size() && text[i] == ',') {
      ++i;
      skip_blanks(text, i);
    }
    const auto number = parse_number(text, i);
    if (!number || !std::isfinite(*number)) return std::nullopt;
    v[n] = *number;
  }
  skip_blanks(text, i);
  if (i != text.size() || !(v[2] > 0) || !(v[3] > 0)) return std::nullopt;
  return ViewBox{v[0], v[1], v[2], v[3]};
}

// With letters skipped, "M0 0L10-5" gives 0, 0, 10 and -5, so four.
size_t count_numbers(std::string_view text, bool skip_letters) {
  constexpr std::string_view kSeparators = " \t\r\n,";
  size_t count = 0;
  const char* p = text.data();
  const char* const end = text.data() + text.size();
  while (true) {
    while (p != end &&
           (kSeparators.find(*p) != std::string_view::npos ||
            (skip_letters && ((*p | 0x20) >= 'a' && (*p | 0x20) <= 'z' && (*p | 0x20) != 'e')))) {
      ++p;
    }
    if (p != end && *p == '+') ++p;
    double v = 0;
    const auto parsed = std::from_chars(p, end, v);
    // A number out of range still counts, as from_chars moves past it.
    if (p == end || parsed.ec == std::errc::invalid_argument) return count;
    ++count;
    p = parsed.ptr;
  }
}

}  // namespace imgbind::transformer::svg
