/*
 * Estimates what a filter primitive costs in passes and tightens parameters that would make it too
 * expensive. The check dispatches on the element name: convolution, morphology and turbulence
 * derive their cost from attributes, and the others get a flat figure. Attribute text goes through
 * shared number helpers, which separate values that read cleanly from those that merely start with
 * a number. Nothing is changed in place: the verdict carries the cost, a refusal or replacement
 * values for the caller to apply.
 */
#include "transformer/svg/filter_bounds.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "transformer/svg/svg_length.h"

namespace imgbind::transformer::svg {

namespace {

constexpr std::string_view kSeparators = " \t\r\n,";

// The first attribute of that name wins, and the value still views the caller's text.
std::optional<std::string_view> find(std::span<const PrimitiveAttribute> attributes,
                                     std::string_view name) {
  for (const auto& a : attributes) {
    if (a.name == name) return a.value;
  }
  return std::nullopt;
}

// Runs of separators count as one, so ` 3, ,5 ` gives `3` and `5` and no token is empty.
std::vector<std::string_view> tokens(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = s.find_first_not_of(kSeparators);
  while (i != std::string_view::npos) {
    const size_t end = s.find_first_of(kSeparators, i);
    out.push_back(s.substr(i, end == std::string_view::npos ? end : end - i));
    i = end == std::string_view::npos ? end : s.find_first_not_of(kSeparators, end);
  }
  return out;
}

// A finite number at the start of `s`, '+' allowed; with `whole`, nothing may follow it.
std::optional<double> parse_number(std::string_view s, bool whole) {
  // from_chars does not accept a leading plus sign. It does accept `inf` and `nan`, hence the
  // finite test below.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || (whole && end != s.data() + s.size()) || !std::isfinite(v)) {
    return std::nullopt;
  }
  return v;
}

std::optional<double> number(std::string_view token) { return parse_number(token, true); }

// The number a value starts with: the renderer reads one out of "100000!0" too.
std::optional<double> leading_number(std::string_view value) {
  const size_t start = value.find_first_not_of(kSeparators);
  if (start == std::string_view::npos) return std::nullopt;
  return parse_number(value.substr(start), false);
}

// One or two numbers; the second defaults to the first.
std::optional<std::pair<double, double>> number_pair(std::string_view value) {
  const auto t = tokens(value);
  if (t.empty() || t.size() > 2) return std::nullopt;
  const auto x = number(t[0]);
  const auto y = t.size() == 2 ? number(t[1]) : x;
  if (!x || !y) return std::nullopt;
  return std::pair{*x, *y};
}

// Shortest round-trip form, whatever the C locale's decimal point.
std::string format(double v) {
  char buf[32];
  const auto written = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, written.ptr);
}

PrimitiveVerdict convolve(std::span<const PrimitiveAttribute> attributes) {
  PrimitiveVerdict v;
  const size_t values = count_numbers(find(attributes, "kernelMatrix").value_or(""));
  // A 3 by 3 kernel, kept when `order` is missing or does not read as one or two numbers. Negative
  // sides are raised to 0 before multiplying, or `-30 -30` would count as 900 cells.
  double cells = 9;
  if (auto order = find(attributes, "order")) {
    if (auto pair = number_pair(*order))
      cells = std::max(pair->first, 0.0) * std::max(pair->second, 0.0);
  }
  // Matrix length and order are tested separately, so either one alone can refuse the filter. An
  // order of `20` gives 400 cells and passes; `21 20` gives 420 and is refused.
  v.refused = values > kMaxConvolveKernelValues || cells > kMaxConvolveKernelValues;
  v.passes = 1 + values * 8;
  return v;
}

PrimitiveVerdict morphology(std::span<const PrimitiveAttribute> attributes,
                            const PrimitiveUnits& units) {
  PrimitiveVerdict v;
  const auto radius = find(attributes, "radius");
  auto pair = radius ? number_pair(*radius) : std::nullopt;
  if (radius && !pair) {
    // A value that does not read cleanly is bounded by the number it starts with.
    const auto lead = leading_number(*radius);
    if (lead) pair = std::pair{*lead, *lead};
  }
  if (!pair) return v;  // the renderer's default radius, 0, or an attribute it rejects
  double per_unit = units.pixels_per_unit * (units.bounding_box_units ? units.box_units : 1.0);
  // A unit too large to measure leaves no radius at all.
  if (!std::isfinite(per_unit)) per_unit = std::numeric_limits<double>::max();
  // The pixel limit expressed in the attribute's own units. At 2 pixels per unit it is 2.5, so a
  // radius of `4 1` is rewritten as `2.5 1`.
  const double max_radius = kMaxMorphologyRadiusPixels / per_unit;
  const double rx = std::min(pair->first, max_radius);
  const double ry = std::min(pair->second, max_radius);
  if (rx != pair->first || ry != pair->second) {
    v.bounded.emplace_back("radius", format(rx) + ' ' + format(ry));
  }
  // The second limit matters because converting back to pixels may round to just above 5, which
  // ceil would turn into 6. For the radius `2.5 1` at 2 pixels per unit, px is 5 and py is 2,
  // giving 1 + 11 * 5 * 18 = 991 passes.
  const double px = std::min(std::ceil(std::max(rx, 0.0) * per_unit), kMaxMorphologyRadiusPixels);
  const double py = std::min(std::ceil(std::max(ry, 0.0) * per_unit), kMaxMorphologyRadiusPixels);
  v.passes = 1 + static_cast<uint64_t>((2 * px + 1) * (2 * py + 1) * 18);
  return v;
}

PrimitiveVerdict turbulence(std::span<const PrimitiveAttribute> attributes) {
  PrimitiveVerdict v;
  double octaves = 1;
  if (auto value = find(attributes, "numOctaves")) {
    const auto t = tokens(*value);
    const auto clean = t.size() == 1 ? number(t[0]) : std::nullopt;
    if (auto n = clean ? clean : leading_number(*value)) {
      octaves = std::min(*n, double{kMaxTurbulenceOctaves});
      // A value that does not read cleanly is replaced even when it is small, so `3!0` becomes
      // `3`. A value of `25` becomes `10` and costs 1401 passes.
      if (*n > kMaxTurbulenceOctaves || !clean) {
        v.bounded.emplace_back("numOctaves", std::to_string(static_cast<int>(octaves)));
      }
    }
  }
  v.passes = 1 + static_cast<uint64_t>(std::max(octaves, 0.0) * 140);
  return v;
}

}  // namespace

bool is_filter_primitive(std::string_view element) {
  // Not the light sources, transfer functions and merge inputs inside primitives.
  if (element.size() <= 2 || element.substr(0, 2) != "fe") return false;
  if (element == "feMergeNode" || element.substr(0, 6) == "feFunc") return false;
  // The suffix test spares the lighting primitives: `fePointLight` ends in `Light`, but
  // `feDiffuseLighting` does not.
  return !(element.size() > 5 && element.substr(element.size() - 5) == "Light");
}

PrimitiveVerdict check_filter_primitive(std::string_view element,
                                        std::span<const PrimitiveAttribute> attributes,
                                        const PrimitiveUnits& units) {
  if (element == "feConvolveMatrix") return convolve(attributes);
  if (element == "feMorphology") return morphology(attributes, units);
  if (element == "feTurbulence") return turbulence(attributes);
  // Measured against each other; the rest copy or combine layers.
  PrimitiveVerdict v;
  // The figure for primitives not named below, such as `feMerge` or `feFlood`. From here on the
  // attributes are not read, so a blur costs 300 whatever its deviation.
  v.passes = 5;
  if (element == "feGaussianBlur" || element == "feDropShadow") v.passes = 300;
  if (element == "feDiffuseLighting" || element == "feSpecularLighting") v.passes = 100;
  if (element == "feColorMatrix" || element == "feComponentTransfer" ||
      element == "feDisplacementMap") {
    v.passes = 80;
  }
  return v;
}

}  // namespace imgbind::transformer::svg
