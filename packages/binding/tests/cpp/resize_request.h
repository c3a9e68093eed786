#pragma once

#include <cstdint>
#include <optional>

#include "transformer/pipeline/transform_args.h"

namespace imgbind::testing {

// A resize to `width` (and `height`), with the default filter.
template <class Filter>
transformer::ResizeRequest<Filter> resize_to(uint32_t width, std::optional<uint32_t> height,
                                             std::optional<ResizeFit> fit = std::nullopt) {
  transformer::ResizeRequest<Filter> r;
  r.width = width;
  r.height = height;
  r.fit = fit;
  return r;
}

}  // namespace imgbind::testing
