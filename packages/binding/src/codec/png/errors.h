/*
 * Shortens the PNG code's error reports by filling in the format.
 */
#pragma once

#include <string_view>

#include "codec/image_error.h"

namespace imgbind::codec::png {

inline ImageError png_error(std::string_view reason) {
  return decoding_error(SourceFormat::Png, reason);
}

}  // namespace imgbind::codec::png
