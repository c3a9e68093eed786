#pragma once

#include <cstdint>

#include "common/options.h"
#include "transformer/request/transform_args.h"
#include "transformer/resample/fast_resize.h"

namespace imgbind::transformer {

struct Size {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

// The height for a width-only request: w ÷ W × H in single precision, truncated.
uint32_t height_for_width(uint32_t width, Size source);

// The size that keeps the source's aspect ratio and covers (`cover`) or fits inside the
// requested size, kept within 32 bits.
Size fit_size(Size source, Size requested, bool cover);

// A crop box shrunk to the part that lies inside an image of `image` size.
CropArgs clamp_crop(Size image, const CropArgs& box);

// `resize` as a resample to `scaled` of which only `window` is kept (the Cover cut), so
// the covering intermediate image is never built.
struct ResizePlan {
  Size scaled;
  CropArgs window;
  ResizeFilterType filter = ResizeFilterType::Lanczos3;
  bool unchanged = false;
};

ResizePlan plan_resize(Size source, const ResizeRequest<ResizeFilterType>& request);

// `fastResize` as the destination size and the source region it is sampled from.
struct FastResizePlan {
  Size destination;
  SourceRegion region;
  FastResizeFilter filter = FastResizeFilter::Lanczos3;
};

FastResizePlan plan_fast_resize(Size source, const ResizeRequest<FastResizeFilter>& request);

}  // namespace imgbind::transformer
