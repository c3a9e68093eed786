/*
 * Plans a resize from the working image's size, then scales and cuts it in one resampling call, or
 * does nothing when the plan finds no change.
 */
#include "transformer/geometry/resize_phase.h"

#include "transformer/geometry/resize_rules.h"
#include "transformer/resample/resample.h"

namespace imgbind::transformer {

VoidResult<> resize_phase(WorkingImage& work, const ResizeRequest<ResizeFilterType>& request) {
  const DecodedImage& image = work.view();
  const ResizePlan plan = plan_resize({image.width, image.height}, request);
  if (plan.unchanged) return Unit{};
  IMGBIND_ASSIGN_OR_RETURN(
      DecodedImage out,
      resample_image(image, plan.scaled.width, plan.scaled.height, plan.window, plan.filter));
  // Reached after resampling has succeeded, so an error leaves the working image untouched.
  work.replace(std::move(out));
  return Unit{};
}

}  // namespace imgbind::transformer
