#pragma once

// Test images in any layout, and views of their samples.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

#include "common/image.h"
#include "common/layout_dispatch.h"

namespace imgbind::testing {

// An image of the given samples, taken as they are: their type need not fit the layout.
template <class T>
DecodedImage make_image(ColorType layout, uint32_t width, uint32_t height,
                        const std::vector<T>& samples) {
  DecodedImage image;
  image.layout = layout;
  image.width = width;
  image.height = height;
  image.samples = SampleVec<T>(samples.begin(), samples.end());
  return image;
}

// An image whose sample (x, y, c) is sample.template operator()<T, C>(x, y, c), T and C
// being the layout's sample type and channel count.
template <class F>
DecodedImage make_typed_image(ColorType layout, uint32_t width, uint32_t height, F sample) {
  DecodedImage image;
  image.layout = layout;
  image.width = width;
  image.height = height;
  dispatch_layout(layout, [&]<class T, unsigned C>() {
    SampleVec<T> samples(size_t{width} * height * C);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        for (unsigned c = 0; c < C; ++c) {
          samples[(size_t{y} * width + x) * C + c] = sample.template operator()<T, C>(x, y, c);
        }
      }
    }
    image.samples = std::move(samples);
  });
  return image;
}

// An image whose sample (x, y, c) is value(x, y, c) converted to the layout's type.
template <std::invocable<uint32_t, uint32_t, unsigned> F>
DecodedImage make_image(ColorType layout, uint32_t width, uint32_t height, F value) {
  return make_typed_image(layout, width, height,
                          [&]<class T, unsigned C>(uint32_t x, uint32_t y, unsigned c) {
                            return static_cast<T>(value(x, y, c));
                          });
}

// A pattern that differs in every sample and covers the whole range of each sample type;
// float samples are exact multiples of 1/255.
inline DecodedImage make_image(ColorType layout, uint32_t width, uint32_t height,
                               uint32_t seed = 0) {
  auto value = [seed](uint32_t x, uint32_t y, unsigned c) {
    return x * 37u + y * 91u + c * 53u + seed * 17u;
  };
  switch (bytes_per_sample(layout)) {
    case 1:
      return make_image(layout, width, height, value);
    case 2:
      return make_image(layout, width, height, [&](uint32_t x, uint32_t y, unsigned c) {
        return value(x, y, c) * 4099u + 7u;
      });
    default:
      return make_image(layout, width, height, [&](uint32_t x, uint32_t y, unsigned c) {
        return static_cast<float>(value(x, y, c) % 256u) / 255.0f;
      });
  }
}

// Appends one pixel's samples.
template <class T>
void append(std::vector<T>& samples, std::initializer_list<T> pixel) {
  for (T s : pixel) samples.push_back(s);
}

template <class T>
std::vector<T> samples_of(const DecodedImage& image) {
  const auto& v = std::get<SampleVec<T>>(image.samples);
  return std::vector<T>(v.begin(), v.end());
}

// The sample bytes of an image in host order, as the raw pixel output has them.
inline std::vector<uint8_t> sample_bytes(const DecodedImage& image) {
  const auto* p = static_cast<const uint8_t*>(image.data());
  return std::vector<uint8_t>(p, p + image.byte_size());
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
