/*
 * Turns the numeric codes of the quantiser and of the PNG encoder into the errors that callers
 * see. Two lookup functions give the text for a code, and one helper puts a prefix naming the
 * failed step in front of it, so the same code stays distinguishable between steps.
 */
#include "png/quantise/quant_errors.h"

#include <string>

namespace imgbind::png {

namespace {

// Nothing is inserted between the two parts, so a prefix must end in its own space: code 99
// through quantize_error gives "quantize failed QUALITY_TOO_LOW".
Error with_prefix(const char* prefix, std::string_view text) {
  std::string reason = prefix;
  reason += text;
  return make_core_error(Status::GenericFailure, std::move(reason));
}

}  // namespace

// The views point at string literals and so never dangle. Code 103 has no case and takes the
// default.
std::string_view quantizer_error_text(int code) {
  switch (code) {
    case 99:
      return "QUALITY_TOO_LOW";
    case 100:
      return "VALUE_OUT_OF_RANGE";
    case 101:
      return "OUT_OF_MEMORY";
    case 102:
      return "ABORTED";
    case 104:
      return "BUFFER_TOO_SMALL";
    case 105:
      return "INVALID_POINTER";
    case 106:
      return "UNSUPPORTED";
    default:
      return "INTERNAL_ERROR";
  }
}

std::string_view png_encoder_error_text(unsigned code) {
  switch (code) {
    case 38:
      return "the palette is too big";
    case 83:
      return "memory allocation failed";
    case 84:
      return "given image too small to contain all pixels to be encoded";
    default:
      return "unknown error code";
  }
}

Error quantizer_image_error(int code) {
  return with_prefix("Create image failed ", quantizer_error_text(code));
}

Error quantize_error(int code) {
  return with_prefix("quantize failed ", quantizer_error_text(code));
}

Error remap_error(int code) { return with_prefix("remap failed ", quantizer_error_text(code)); }

Error palette_error(unsigned code) {
  return with_prefix("Set palette on png encoder ", png_encoder_error_text(code));
}

Error quantized_png_encode_error(unsigned code) {
  return with_prefix("Encode quantized png failed ", png_encoder_error_text(code));
}

}  // namespace imgbind::png
