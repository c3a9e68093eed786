/*
 * Turns a pixel layout known at run time into a compile-time sample type and channel count, and
 * gives typed access to an image's samples. A caller passes a templated callable to
 * dispatch_layout and, inside it, asks sample_data for the same sample type. The two agree only
 * while the image's layout matches the alternative held in its variant.
 */
#pragma once

#include <cstdint>
#include <utility>

#include "common/image.h"

namespace imgbind {

// Calls `f.template operator()<Sample, Channels>()` for the layout, so that pixel loops
// are instantiated per layout instead of switching per pixel.
template <class F>
decltype(auto) dispatch_layout(ColorType layout, F&& f) {
  switch (layout) {
    case ColorType::L8:
      return std::forward<F>(f).template operator()<uint8_t, 1>();
    case ColorType::La8:
      return std::forward<F>(f).template operator()<uint8_t, 2>();
    case ColorType::Rgb8:
      return std::forward<F>(f).template operator()<uint8_t, 3>();
    case ColorType::Rgba8:
      return std::forward<F>(f).template operator()<uint8_t, 4>();
    case ColorType::L16:
      return std::forward<F>(f).template operator()<uint16_t, 1>();
    case ColorType::La16:
      return std::forward<F>(f).template operator()<uint16_t, 2>();
    case ColorType::Rgb16:
      return std::forward<F>(f).template operator()<uint16_t, 3>();
    case ColorType::Rgba16:
      return std::forward<F>(f).template operator()<uint16_t, 4>();
    case ColorType::Rgb32F:
      return std::forward<F>(f).template operator()<float, 3>();
    case ColorType::Rgba32F:
      // Leaves the switch so that the call below serves this case and every path returns a value;
      // a number outside the enum also ends up there.
      break;
  }
  return std::forward<F>(f).template operator()<float, 4>();
}

template <class T>
T* sample_data(DecodedImage& image) {
  // std::get throws std::bad_variant_access when T is not the sample type the image holds.
  return std::get<SampleVec<T>>(image.samples).data();
}

template <class T>
const T* sample_data(const DecodedImage& image) {
  return std::get<SampleVec<T>>(image.samples).data();
}

}  // namespace imgbind
