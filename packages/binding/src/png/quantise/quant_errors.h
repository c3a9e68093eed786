#pragma once

#include <string_view>

#include "common/error.h"

namespace imgbind::png {

// The quantiser's error names by code (99 to 106); "INTERNAL_ERROR" for any other code.
std::string_view quantizer_error_text(int code);
// The encoder's texts for its error codes.
std::string_view png_encoder_error_text(unsigned code);

// Each is GenericFailure: its prefix, then the code's text.
Error quantizer_image_error(int code);
Error quantize_error(int code);
Error remap_error(int code);
Error palette_error(unsigned code);
Error quantized_png_encode_error(unsigned code);

}  // namespace imgbind::png
