#pragma once

#include <array>
#include <cstdint>

#include "common/image.h"
#include "common/result.h"

namespace imgbind::transformer {

// The sample-changing operations. Each works natively on all ten layouts and replaces or
// changes `image`; the only failures are a buffer that does not match its layout and
// running out of memory for a result.

// Rgb(a)8/16 become L(a)8/16; float layouts keep their layout with equal colour channels.
Result<Unit> grayscale(DecodedImage& image);
Result<Unit> invert(DecodedImage& image);
Result<Unit> adjust_contrast(DecodedImage& image, float contrast);
Result<Unit> blur(DecodedImage& image, float sigma);
Result<Unit> unsharpen(DecodedImage& image, float sigma, int32_t threshold);
Result<Unit> filter3x3(DecodedImage& image, const std::array<float, 9>& kernel);
Result<Unit> brighten(DecodedImage& image, int32_t value);
Result<Unit> huerotate(DecodedImage& image, int32_t degrees);

// A separable Gaussian blur into a new image of the same layout and size.
Result<DecodedImage> blur_image(const DecodedImage& image, float sigma);

namespace detail {

// The same blur on one thread in scalar code: the reference that blur_image must match
// byte for byte.
Result<DecodedImage> blur_image_reference(const DecodedImage& image, float sigma);

}  // namespace detail

}  // namespace imgbind::transformer
