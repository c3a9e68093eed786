/*
 * Resizes the working image into a new Rgba8 image, whatever its layout was. The plan supplies the
 * target size, source region and filter; the resampler then pulls source rows through a callback
 * that converts them to RGBA.
 */
#include "transformer/geometry/resize_phase.h"

#include "codec/image_error.h"
#include "common/rgba8_reading.h"
#include "transformer/geometry/resize_rules.h"
#include "transformer/resample/fast_resize.h"

namespace imgbind::transformer {

namespace {

// `context` is untyped, so it must point to a DecodedImage, as fast_resize_phase sets it.
void read_working_row(const RgbaRows& rows, uint32_t y, uint32_t x_begin, uint32_t x_end,
                      uint8_t* out) {
  read_rgba8_row(*static_cast<const DecodedImage*>(rows.context), y, x_begin, x_end, out);
}

}  // namespace

VoidResult<> fast_resize_phase(WorkingImage& work, const ResizeRequest<FastResizeFilter>& request) {
  const DecodedImage& image = work.view();
  const FastResizePlan plan = plan_fast_resize({image.width, image.height}, request);
  const uint32_t w = plan.destination.width;
  const uint32_t h = plan.destination.height;
  // Nothing can be sampled from an empty source: its result stays transparent black.
  const bool empty_source = image.width == 0 || image.height == 0;
  IMGBIND_ASSIGN_OR_RETURN(
      DecodedImage out,
      allocate_working_image(ColorType::Rgba8, w, h, phase_allowance(image), empty_source));
  if (!empty_source) {
    const RgbaRows rows{image.width, image.height, &image, read_working_row};
    IMGBIND_RETURN_IF_ERROR(
        fast_resize_rgba(rows, plan.region, plan.filter, codec::image_bytes(out), w, h));
  }
  // `image` and the row reader refer to the old working image, so it is replaced only once
  // resampling is done.
  work.replace(std::move(out));
  return Unit{};
}

}  // namespace imgbind::transformer
