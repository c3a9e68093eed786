/*
 * Works out the sizes and windows for resizing and cropping; no pixels are touched here. Both
 * planners fill in a missing height from the width, then apply the fit, with Cover and Lanczos3 as
 * defaults. They treat Cover differently: plan_resize scales the whole image and cuts a window
 * from the scaled result, while plan_fast_resize picks a region of the source and scales just
 * that.
 */
#include "transformer/geometry/resize_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/saturate.h"

namespace imgbind::transformer {

namespace {

constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();

uint64_t scaled_side(uint32_t side, double ratio) {
  // Keeps a very thin image from vanishing: a side of 1 at ratio 0.1 rounds to 0 and is raised to
  // 1.
  return std::max<uint64_t>(1, saturate_round<uint64_t>(static_cast<double>(side) * ratio));
}

uint32_t to_u32(uint64_t v) { return static_cast<uint32_t>(std::min(v, kMax32)); }

// The width must be set, as it is read without a check.
uint32_t requested_height(Size source, const auto& request) {
  return request.height ? *request.height : height_for_width(*request.width, source);
}

}  // namespace

uint32_t height_for_width(uint32_t width, Size source) {
  // Single precision and truncation are part of the result; computing in double could shift some
  // heights by a pixel. Width 100 for a 300x200 source gives 66.67, hence 66.
  const float ratio = static_cast<float>(width) / static_cast<float>(source.width);
  const float height = ratio * static_cast<float>(source.height);
  return saturate_trunc<uint32_t>(height);
}

Size fit_size(Size source, Size requested, bool cover) {
  const double wr = static_cast<double>(requested.width) / source.width;
  const double hr = static_cast<double>(requested.height) / source.height;
  // fmax and fmin take the other operand when one is NaN.
  const double r = cover ? std::fmax(wr, hr) : std::fmin(wr, hr);
  uint64_t nw = scaled_side(source.width, r);
  uint64_t nh = scaled_side(source.height, r);
  if (nw > kMax32) {
    // A side too large for 32 bits is pinned to the limit and the other side is computed again
    // from the ratio that pins it, which keeps the proportions.
    nw = kMax32;
    nh = scaled_side(source.height, static_cast<double>(kMax32) / source.width);
  } else if (nh > kMax32) {
    nh = kMax32;
    nw = scaled_side(source.width, static_cast<double>(kMax32) / source.height);
  }
  // The height computed again after pinning the width can itself exceed the limit in a tall image,
  // so both sides are capped once more.
  return {to_u32(nw), to_u32(nh)};
}

CropArgs clamp_crop(Size image, const CropArgs& box) {
  CropArgs out;
  out.x = std::min(box.x, image.width);
  out.y = std::min(box.y, image.height);
  // The origin is clamped first, so this subtraction cannot wrap. In an image 100 wide, x 90 with
  // width 20 leaves 10, and x 150 becomes 100 with width 0.
  out.width = std::min(box.width, image.width - out.x);
  out.height = std::min(box.height, image.height - out.y);
  return out;
}

ResizePlan plan_resize(Size source, const ResizeRequest<ResizeFilterType>& request) {
  const Size want{*request.width, requested_height(source, request)};
  ResizePlan plan;
  plan.filter = request.filter.value_or(ResizeFilterType::Lanczos3);
  switch (request.fit.value_or(ResizeFit::Cover)) {
    case ResizeFit::Fill:
      plan.scaled = want;
      break;
    case ResizeFit::Inside:
      // Equal sizes bypass fit_size, which would raise a side of 0 to 1.
      if (want == source) {
        plan.unchanged = true;
        plan.scaled = source;
      } else {
        plan.scaled = fit_size(source, want, false);
      }
      break;
    case ResizeFit::Cover: {
      plan.scaled = fit_size(source, want, true);
      const uint32_t iw = plan.scaled.width;
      const uint32_t ih = plan.scaled.height;
      CropArgs cut{0, 0, want.width, want.height};
      // Compares the aspect ratios by cross-multiplying in 64 bits, with no division. For 267x200
      // scaled towards 200x200 it is false, so the cut is horizontal and starts at (267 - 200) / 2
      // = 33.
      if (uint64_t{ih} * want.width > uint64_t{iw} * want.height) {
        // The scaled side can end up below the wanted one after capping, and the unsigned
        // difference would then wrap.
        cut.y = ih > want.height ? (ih - want.height) / 2 : 0;
      } else {
        cut.x = iw > want.width ? (iw - want.width) / 2 : 0;
      }
      plan.window = clamp_crop(plan.scaled, cut);
      plan.unchanged = plan.scaled == source && plan.window.width == source.width &&
                       plan.window.height == source.height;
      // Returns here because the lines after the switch would replace the cut with the full scaled
      // image.
      return plan;
    }
  }
  plan.window = {0, 0, plan.scaled.width, plan.scaled.height};
  plan.unchanged = plan.unchanged || plan.scaled == source;
  return plan;
}

FastResizePlan plan_fast_resize(Size source, const ResizeRequest<FastResizeFilter>& request) {
  const Size want{*request.width, requested_height(source, request)};
  const double sw = source.width;
  const double sh = source.height;
  FastResizePlan plan;
  plan.filter = request.filter.value_or(FastResizeFilter::Lanczos3);
  plan.destination = want;
  plan.region = {0, 0, sw, sh};
  switch (request.fit.value_or(ResizeFit::Cover)) {
    case ResizeFit::Fill:
      break;
    case ResizeFit::Inside:
      plan.destination = fit_size(source, want, false);
      break;
    case ResizeFit::Cover: {
      const double a = static_cast<double>(want.width) / want.height;
      const double s = sw / sh;
      // Aspect ratios this close count as equal, and the whole source is kept as the region.
      if (std::fabs(s - a) < 0x1p-52) break;
      if (s >= a) {
        // The region is centred and may have fractional edges. A 400x300 source for a 200x200
        // request gives a = 1 and the region x 50, y 0, 300x300.
        plan.region = {(sw - sh * a) * 0.5, 0, sh * a, sh};
      } else {
        plan.region = {0, (sh - sw / a) * 0.5, sw, sw / a};
      }
      break;
    }
  }
  return plan;
}

}  // namespace imgbind::transformer
