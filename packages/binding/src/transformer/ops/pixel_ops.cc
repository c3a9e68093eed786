/*
 * Applies the requested pixel operations one after another to the same image, so each works on the
 * previous one's result and the first error returns at once.
 */
#include "transformer/ops/pixel_ops.h"

#include "transformer/ops/operations.h"

namespace imgbind::transformer {

Result<Unit> apply_pixel_operations(const TransformArgs& args, DecodedImage& image) {
  if (args.grayscale) IMGBIND_RETURN_IF_ERROR(grayscale(image));
  if (args.invert) IMGBIND_RETURN_IF_ERROR(invert(image));
  // The optional slots are tested for presence, not value, so a contrast of 0 still runs.
  if (args.adjust_contrast) IMGBIND_RETURN_IF_ERROR(adjust_contrast(image, *args.adjust_contrast));
  if (args.blur) IMGBIND_RETURN_IF_ERROR(blur(image, *args.blur));
  if (args.unsharpen) {
    IMGBIND_RETURN_IF_ERROR(unsharpen(image, args.unsharpen->sigma, args.unsharpen->threshold));
  }
  if (args.filter3x3) IMGBIND_RETURN_IF_ERROR(filter3x3(image, *args.filter3x3));
  if (args.brighten) IMGBIND_RETURN_IF_ERROR(brighten(image, *args.brighten));
  if (args.huerotate) IMGBIND_RETURN_IF_ERROR(huerotate(image, *args.huerotate));
  return Unit{};
}

}  // namespace imgbind::transformer
