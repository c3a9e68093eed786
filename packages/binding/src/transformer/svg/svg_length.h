#pragma once

#include <cstddef>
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

// How many numbers a list (or path data, commands aside) holds as a renderer reads it:
// "1-1.5.5" is four. Counting stops at the first thing that is neither a number nor a
// separator; path commands count as separators when `skip_letters` is set.
size_t count_numbers(std::string_view text, bool skip_letters = false);

}  // namespace imgbind::transformer::svg
