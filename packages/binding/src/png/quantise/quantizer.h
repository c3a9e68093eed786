#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/image.h"
#include "common/result.h"

namespace imgbind::png::quantise {

struct QuantSettings {
  uint32_t speed = 5;        // 1 to 10
  uint8_t min_quality = 70;  // 0 to 100
  uint8_t max_quality = 99;  // 0 to 100, at least min_quality
};

using PaletteEntry = std::array<uint8_t, 4>;  // R, G, B, A

// A palette image: one index byte per pixel, row by row.
struct PaletteImage {
  std::vector<PaletteEntry> palette;  // at most 256 entries
  SampleVec<uint8_t> indices;
};

// The step of the quantiser that failed, with the library's error code.
enum class QuantStep : uint8_t { Settings, Image, Quantize, Remap };

struct QuantFailure {
  QuantStep step = QuantStep::Settings;
  int code = 0;
};

// Error codes as the quantiser numbers them.
inline constexpr int kQualityTooLow = 99;
inline constexpr int kValueOutOfRange = 100;
inline constexpr int kOutOfMemory = 101;
inline constexpr int kBufferTooSmall = 104;

// Reduces 8-bit RGBA pixels (width × height, tightly packed, read in place) to at most
// 256 colours with full dithering, aiming at max_quality and failing below min_quality.
Result<PaletteImage, QuantFailure> quantize_rgba(std::span<const uint8_t> rgba, uint32_t width,
                                                 uint32_t height, const QuantSettings& settings);

}  // namespace imgbind::png::quantise
