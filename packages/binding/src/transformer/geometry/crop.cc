/*
 * Crops by clamping the box to the image, allocating an image of that size and copying it row by
 * row. The phase swaps the result in only after the copy, so a failed allocation leaves the
 * working image as it was.
 */
#include "transformer/geometry/crop.h"

#include <cstring>

#include "codec/image_error.h"
#include "transformer/geometry/resize_rules.h"

namespace imgbind::transformer {

Result<DecodedImage> crop_image(const DecodedImage& image, const CropArgs& box) {
  const CropArgs r = clamp_crop({image.width, image.height}, box);
  IMGBIND_ASSIGN_OR_RETURN(DecodedImage out, allocate_working_image(image.layout, r.width, r.height,
                                                                    phase_allowance(image)));
  const size_t pixel = bytes_per_pixel(image.layout);
  const size_t row_bytes = r.width * pixel;
  const auto* src = static_cast<const uint8_t*>(image.data());
  uint8_t* dst = codec::image_bytes(out).data();
  for (uint32_t y = 0; y < r.height && row_bytes > 0; ++y) {
    // With a width of 10, 3-byte pixels and a box at x 2, y 1, the first row starts at (1 × 10 +
    // 2) × 3 = 36.
    const size_t offset = (static_cast<size_t>(r.y + y) * image.width + r.x) * pixel;
    std::memcpy(dst + y * row_bytes, src + offset, row_bytes);
  }
  return out;
}

VoidResult<> crop_phase(WorkingImage& work, const CropArgs& box) {
  IMGBIND_ASSIGN_OR_RETURN(DecodedImage out, crop_image(work.view(), box));
  work.replace(std::move(out));
  return Unit{};
}

}  // namespace imgbind::transformer
