/*
 * Converts between plain sample vectors and DecodedImage for the operation tests.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "common/image.h"

namespace imgbind::transformer::testing {

template <class T>
DecodedImage make_image(ColorType layout, uint32_t width, uint32_t height,
                        const std::vector<T>& samples) {
  DecodedImage image;
  image.layout = layout;
  image.width = width;
  image.height = height;
  // The count is not checked against the dimensions, which lets tests build mismatched images on
  // purpose.
  image.samples = SampleVec<T>(samples.begin(), samples.end());
  return image;
}

// Appends one pixel's samples.
template <class T>
void append(std::vector<T>& samples, std::initializer_list<T> pixel) {
  for (T s : pixel) samples.push_back(s);
}

// T must be the stored sample type; otherwise std::get throws std::bad_variant_access.
template <class T>
std::vector<T> samples_of(const DecodedImage& image) {
  const auto& v = std::get<SampleVec<T>>(image.samples);
  return std::vector<T>(v.begin(), v.end());
}

}  // namespace imgbind::transformer::testing
