#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace imgbind::transformer::svg {

// The renderer runs every filter primitive over whole layers with no way to stop it, and
// aborts the process on a convolution kernel of more than 400 values. Costs are counted
// in passes: a pass is about a millisecond of filter work on a canvas of kPassPixels.
inline constexpr uint64_t kPassPixels = 1280 * 1280;
inline constexpr size_t kMaxConvolveKernelValues = 400;
// Morphology reads (2r + 1)² pixels for every pixel it writes.
inline constexpr double kMaxMorphologyRadiusPixels = 5;
// Each octave adds under 2^-octave of the noise's range: beyond 10 it no longer shows.
inline constexpr uint32_t kMaxTurbulenceOctaves = 10;
// Drawing a filtered element: its layer, the filter region and the result's compositing.
inline constexpr uint64_t kFilterApplicationPasses = 15;
// All filter applications of a document together, the nested pictures' included, scaled
// by the canvas's pixels: about three seconds.
inline constexpr uint64_t kMaxFilterPasses = 3000;
inline constexpr uint64_t kMaxFilterWork = kMaxFilterPasses * kPassPixels;

struct PrimitiveAttribute {
  std::string_view name;
  std::string_view value;
};

struct PrimitiveVerdict {
  // The renderer cannot draw it: the filter it belongs to draws nothing.
  bool refused = false;
  uint64_t passes = 1;
  // Parameters written in place of the document's, bounded.
  std::vector<std::pair<std::string_view, std::string>> bounded;
};

bool is_filter_primitive(std::string_view element);

// `pixels_per_unit` maps the filter's user units onto canvas pixels; with
// `bounding_box_units` the parameters are fractions of a box up to `box_units` wide.
struct PrimitiveUnits {
  double pixels_per_unit = 1;
  bool bounding_box_units = false;
  double box_units = 1;
};

PrimitiveVerdict check_filter_primitive(std::string_view element,
                                        std::span<const PrimitiveAttribute> attributes,
                                        const PrimitiveUnits& units);

}  // namespace imgbind::transformer::svg
