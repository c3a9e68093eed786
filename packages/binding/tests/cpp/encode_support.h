#pragma once

// Shared by the encoder tests: images in every layout, and views of the results.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/image.h"
#include "transformer/encode/encode_step.h"

namespace imgbind::testing {

inline constexpr std::array<ColorType, 10> kAllLayouts = {
    ColorType::L8,   ColorType::La8,   ColorType::Rgb8,   ColorType::Rgba8,  ColorType::L16,
    ColorType::La16, ColorType::Rgb16, ColorType::Rgba16, ColorType::Rgb32F, ColorType::Rgba32F};

// A pattern that differs in every sample and covers the whole range of each sample type;
// float samples are exact multiples of 1/255.
inline DecodedImage make_image(ColorType layout, uint32_t width, uint32_t height,
                               uint32_t seed = 0) {
  DecodedImage image;
  image.layout = layout;
  image.width = width;
  image.height = height;
  const size_t channels = channel_count(layout);
  const size_t n = static_cast<size_t>(width) * height * channels;
  auto value = [&](size_t i) {
    const size_t px = i / channels;
    const uint32_t x = static_cast<uint32_t>(px % (width ? width : 1));
    const uint32_t y = static_cast<uint32_t>(px / (width ? width : 1));
    const uint32_t c = static_cast<uint32_t>(i % channels);
    return x * 37u + y * 91u + c * 53u + seed * 17u;
  };
  switch (bytes_per_sample(layout)) {
    case 1: {
      auto& s = image.samples.emplace<SampleVec<uint8_t>>(n);
      for (size_t i = 0; i < n; ++i) s[i] = static_cast<uint8_t>(value(i));
      break;
    }
    case 2: {
      auto& s = image.samples.emplace<SampleVec<uint16_t>>(n);
      for (size_t i = 0; i < n; ++i) s[i] = static_cast<uint16_t>(value(i) * 4099u + 7u);
      break;
    }
    default: {
      auto& s = image.samples.emplace<SampleVec<float>>(n);
      for (size_t i = 0; i < n; ++i) s[i] = static_cast<float>(value(i) % 256u) / 255.0f;
      break;
    }
  }
  return image;
}

inline std::vector<uint8_t> bytes_of(const transformer::EncodedOutput& out) {
  if (out.data() == nullptr) return {};
  return std::vector<uint8_t>(out.data(), out.data() + out.size());
}

// Encodes and expects success; the bytes, or empty with a test failure.
inline std::vector<uint8_t> encode_ok(const DecodedImage& image,
                                      const transformer::OutputFormat& format) {
  auto out = transformer::encode_output(image, format);
  EXPECT_TRUE(out.ok()) << color_type_name(image.layout) << ": "
                        << (out.ok() ? "" : out.error().reason);
  return out.ok() ? bytes_of(*out) : std::vector<uint8_t>{};
}

// The sample bytes of an image, as the raw pixel output has them.
inline std::vector<uint8_t> sample_bytes(const DecodedImage& image) {
  const auto* p = static_cast<const uint8_t*>(image.data());
  return std::vector<uint8_t>(p, p + image.byte_size());
}

inline uint16_t sample16(const DecodedImage& image, size_t i) {
  return std::get<SampleVec<uint16_t>>(image.samples)[i];
}

inline uint8_t sample8(const DecodedImage& image, size_t i) {
  return std::get<SampleVec<uint8_t>>(image.samples)[i];
}

inline uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[1] << 8 | p[0]); }
inline uint32_t le32(const uint8_t* p) {
  return le16(p) | static_cast<uint32_t>(le16(p + 2)) << 16;
}

// A file under the system's temporary folder, removed when the test ends.
class TempFile {
 public:
  explicit TempFile(const std::string& suffix) {
    char name[] = "/tmp/imgbind_encode_XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
    std::remove(name);
    path_ = std::string(name) + suffix;
  }
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

  void write(const std::vector<uint8_t>& bytes) const {
    FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

 private:
  std::string path_;
};

}  // namespace imgbind::testing
