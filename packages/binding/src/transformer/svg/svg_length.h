#pragma once

#include <optional>
#include <string_view>

namespace imgbind::transformer::svg {

enum class LengthUnit { None, Px, Pt, Pc, Mm, Cm, In, Em, Ex, Percent };

struct Length {
  double number = 0;
  LengthUnit unit = LengthUnit::None;
};

struct ViewBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// An SVG length attribute ("12", "1.5e2px", "50%"); nullopt when malformed.
std::optional<Length> parse_length(std::string_view text);

// "x y width height", separated by blanks and/or commas; nullopt when malformed or when
// the width or height is not positive.
std::optional<ViewBox> parse_view_box(std::string_view text);

}  // namespace imgbind::transformer::svg
