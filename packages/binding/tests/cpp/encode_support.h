/*
 * Lets encoder tests loop over the layouts, turn an encode result into plain bytes, read single
 * samples and borrow a scratch path. encode_ok hands a successful output to bytes_of, whose copy
 * stays valid after the output is gone.
 */
#pragma once

// Shared by the encoder tests: every layout, and views of the results.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/image.h"
#include "image_builders.h"
#include "transformer/encode/encode_step.h"

namespace imgbind::testing {

inline constexpr std::array<ColorType, 10> kAllLayouts = {
    ColorType::L8,   ColorType::La8,   ColorType::Rgb8,   ColorType::Rgba8,  ColorType::L16,
    ColorType::La16, ColorType::Rgb16, ColorType::Rgba16, ColorType::Rgb32F, ColorType::Rgba32F};

inline std::vector<uint8_t> bytes_of(const transformer::EncodedOutput& out) {
  // An output without data becomes an empty vector, with no pointer arithmetic on null.
  if (out.data() == nullptr) return {};
  return std::vector<uint8_t>(out.data(), out.data() + out.size());
}

// Encodes and expects success; the bytes, or empty with a test failure.
inline std::vector<uint8_t> encode_ok(const DecodedImage& image,
                                      const transformer::OutputFormat& format) {
  auto out = transformer::encode_output(image, format);
  // EXPECT, unlike ASSERT, works in a function that returns a value, so the calling test runs on
  // with an empty vector.
  EXPECT_TRUE(out.ok()) << color_type_name(image.layout) << ": "
                        << (out.ok() ? "" : out.error().reason);
  return out.ok() ? bytes_of(*out) : std::vector<uint8_t>{};
}

// i counts samples in the flat vector, and the image must hold uint16_t samples.
inline uint16_t sample16(const DecodedImage& image, size_t i) {
  return std::get<SampleVec<uint16_t>>(image.samples)[i];
}

inline uint8_t sample8(const DecodedImage& image, size_t i) {
  return std::get<SampleVec<uint8_t>>(image.samples)[i];
}

// A file under the system's temporary folder, removed when the test ends.
class TempFile {
 public:
  explicit TempFile(const std::string& suffix) {
    char name[] = "/tmp/imgbind_encode_XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
    // mkstemp has filled in a unique name. Its own file goes, because the suffix makes a different
    // path, which stays absent until something writes it.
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
