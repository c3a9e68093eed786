#pragma once

#include <string>

namespace imgbind::transformer::svg {

enum class SvgErrorKind {
  NotUtf8,
  MalformedGzip,
  ElementsLimitReached,
  InvalidSize,
  ParsingFailed,
};

// A failure to read an SVG document; `detail` is the XML parser's text for ParsingFailed.
struct SvgError {
  SvgErrorKind kind = SvgErrorKind::ParsingFailed;
  std::string detail;
};

std::string svg_error_text(const SvgError& error);

}  // namespace imgbind::transformer::svg
