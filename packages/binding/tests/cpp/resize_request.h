#pragma once

#include <cstdint>
#include <optional>

#include "common/options.h"

namespace imgbind::testing {

// A resize to `width` (and `height`), with the default filter.
template <class Filter>
ResizeRequest<Filter> resize_to(uint32_t width, std::optional<uint32_t> height,
                                std::optional<ResizeFit> fit = std::nullopt) {
  ResizeRequest<Filter> r;
  r.width = width;
  r.height = height;
  r.fit = fit;
  return r;
}

}  // namespace imgbind::testing
