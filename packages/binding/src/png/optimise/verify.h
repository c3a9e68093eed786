#pragma once

#include <cstdint>
#include <span>

#include "png/optimise/image.h"

namespace imgbind::png::optimise {

// Whether `png` decodes, with our own decoder, to exactly the pixels of `source`, both
// compared as 16-bit RGBA.
bool same_pixels(const Image& source, std::span<const uint8_t> png);

}  // namespace imgbind::png::optimise
