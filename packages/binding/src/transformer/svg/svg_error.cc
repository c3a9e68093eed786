/*
 * Maps an error kind to its fixed message. ParsingFailed alone leaves the switch, to be joined
 * with its detail text; for the other kinds the detail is ignored.
 */
#include "transformer/svg/svg_error.h"

namespace imgbind::transformer::svg {

std::string svg_error_text(const SvgError& error) {
  switch (error.kind) {
    case SvgErrorKind::NotUtf8:
      return "provided data has not an UTF-8 encoding";
    case SvgErrorKind::MalformedGzip:
      return "provided data has a malformed GZip content";
    case SvgErrorKind::ElementsLimitReached:
      return "the maximum number of SVG elements has been reached";
    case SvgErrorKind::InvalidSize:
      return "SVG has an invalid size";
    case SvgErrorKind::ParsingFailed:
      break;
  }
  return "SVG data parsing failed cause " + error.detail;
}

}  // namespace imgbind::transformer::svg
