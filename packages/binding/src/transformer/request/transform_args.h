#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/options.h"
#include "transformer/source/source_input.h"

namespace imgbind::transformer {

struct OverlayItem {
  std::shared_ptr<SourceInput> input;
  int64_t x = 0;
  int64_t y = 0;
};

struct UnsharpenArgs {
  float sigma = 0;
  int32_t threshold = 0;
};

struct CropArgs {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// The operations recorded by the setters, one slot each; outputs work on a copy.
struct TransformArgs {
  std::vector<OverlayItem> overlays;
  std::optional<float> adjust_contrast;
  std::optional<float> blur;
  std::optional<std::array<float, 9>> filter3x3;
  std::optional<int32_t> brighten;
  std::optional<int32_t> huerotate;
  ResizeRequest<ResizeFilterType> resize;
  ResizeRequest<FastResizeFilter> fast_resize;
  std::optional<UnsharpenArgs> unsharpen;
  std::optional<CropArgs> crop;
  uint16_t orientation = 0;  // 0: none, else an Orientation value
  bool grayscale = false;
  bool invert = false;
  bool rotate_requested = false;
};

}  // namespace imgbind::transformer
