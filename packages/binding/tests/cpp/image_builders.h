#pragma once

#include <cstdint>
#include <random>

#include "common/image.h"
#include "transformer/image/layout_dispatch.h"

namespace imgbind::testing {

// An image whose sample (x, y, c) is value(x, y, c) converted to the layout's type.
template <class F>
DecodedImage make_image(ColorType layout, uint32_t width, uint32_t height, F value) {
  DecodedImage image;
  image.layout = layout;
  image.width = width;
  image.height = height;
  transformer::dispatch_layout(layout, [&]<class T, unsigned C>() {
    SampleVec<T> samples(size_t{width} * height * C);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        for (unsigned c = 0; c < C; ++c) {
          samples[(size_t{y} * width + x) * C + c] = static_cast<T>(value(x, y, c));
        }
      }
    }
    image.samples = std::move(samples);
  });
  return image;
}

// Sample (x, y, c) of an image as a double, whatever its type.
inline double sample_at(const DecodedImage& image, uint32_t x, uint32_t y, unsigned c) {
  return std::visit(
      [&](const auto& v) {
        return static_cast<double>(
            v[(size_t{y} * image.width + x) * channel_count(image.layout) + c]);
      },
      image.samples);
}

inline double max_sample(ColorType layout) {
  const unsigned bytes = bytes_per_sample(layout);
  return bytes == 1 ? 255.0 : (bytes == 2 ? 65535.0 : 1.0);
}

// Uniformly random samples over the layout's range.
inline DecodedImage random_image(ColorType layout, uint32_t width, uint32_t height, uint32_t seed) {
  std::mt19937 rng(seed);
  const double top = max_sample(layout);
  std::uniform_real_distribution<double> dist(0.0, top);
  return make_image(layout, width, height, [&](uint32_t, uint32_t, unsigned) {
    return top == 1.0 ? dist(rng) : std::floor(dist(rng) + 0.5);
  });
}

inline bool same_pixels(const DecodedImage& a, const DecodedImage& b) {
  return a.layout == b.layout && a.width == b.width && a.height == b.height &&
         a.samples == b.samples;
}

}  // namespace imgbind::testing
