#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/rgba8.h"

namespace imgbind::transformer::svg {

enum class ColorErrorKind {
  UnexpectedEndOfStream,
  InvalidValue,
  InvalidIdent,
  UnexpectedData,
  InvalidNumber,
  UnexpectedChar,
};

// `position` is 1-based and counts characters; `expected` and `found` belong to
// UnexpectedChar.
struct ColorError {
  ColorErrorKind kind = ColorErrorKind::InvalidValue;
  size_t position = 0;
  std::string expected;
  std::string found;
};

std::string color_parse_error_text(const ColorError& error);

struct ParsedColor {
  Rgba8 color;
  size_t end = 0;  // byte offset just after the colour
};

// One CSS colour starting at byte offset `start` (leading blanks skipped): #rgb, #rgba,
// #rrggbb, #rrggbbaa, rgb(), rgba(), hsl(), hsla() with comma or blank separators, the
// named colours and `transparent`; names and function names in any case.
Result<ParsedColor, ColorError> parse_css_color(std::string_view text, size_t start = 0);

// A colour and nothing after it but blanks, tabs, carriage returns and line feeds.
Result<Rgba8, ColorError> parse_whole_css_color(std::string_view text);

}  // namespace imgbind::transformer::svg
