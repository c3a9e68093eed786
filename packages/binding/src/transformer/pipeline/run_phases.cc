/*
 * Takes one source through decoding and each requested phase, passing a single working image
 * along. That image starts as a view of the cached decode, and phases that edit pixels in place
 * first ask it for a mutable copy.
 */
#include "transformer/pipeline/run_phases.h"

#include <mutex>
#include <optional>

#include "transformer/geometry/crop.h"
#include "transformer/geometry/orientation.h"
#include "transformer/geometry/resize_phase.h"
#include "transformer/image/working_image.h"
#include "transformer/ops/overlay.h"
#include "transformer/ops/pixel_ops.h"
#include "transformer/source/decode_source.h"

namespace imgbind::transformer {

namespace {

// Must list every slot that apply_pixel_operations handles: one left out here would be skipped
// when set alone.
bool has_pixel_operations(const TransformArgs& args) {
  return args.grayscale || args.invert || args.adjust_contrast || args.blur || args.unsharpen ||
         args.filter3x3 || args.brighten || args.huerotate;
}

std::optional<uint16_t> exif_orientation(DecodeCache& cache) {
  std::lock_guard guard(cache.lock);
  return cache.orientation;
}

}  // namespace

Result<WorkingImage> run_pipeline_phases(ImageSource& source, const TransformArgs& args) {
  IMGBIND_ASSIGN_OR_RETURN(
      const DecodedImage* decoded,
      decode_source(source.input->bytes(), source.cache, args.rotate_requested));
  WorkingImage work = WorkingImage::borrowing(*decoded);

  // The orientation is read from the cache only after decode_source has run on it.
  IMGBIND_RETURN_IF_ERROR(orientation_phase(work, args, exif_orientation(source.cache)));
  if (args.resize.requested()) IMGBIND_RETURN_IF_ERROR(resize_phase(work, args.resize));
  if (args.fast_resize.requested()) {
    IMGBIND_RETURN_IF_ERROR(fast_resize_phase(work, args.fast_resize));
  }
  // Without this test, a run with no pixel operations would still copy a borrowed image.
  if (has_pixel_operations(args)) {
    IMGBIND_ASSIGN_OR_RETURN(DecodedImage * image, work.mutable_image());
    IMGBIND_RETURN_IF_ERROR(apply_pixel_operations(args, *image));
  }
  if (args.crop) IMGBIND_RETURN_IF_ERROR(crop_phase(work, *args.crop));
  // Overlay positions count from the corner of the cropped image, as crop has already run.
  if (!args.overlays.empty()) {
    IMGBIND_ASSIGN_OR_RETURN(DecodedImage * image, work.mutable_image());
    IMGBIND_RETURN_IF_ERROR(apply_overlays(args, *image));
  }
  return work;
}

}  // namespace imgbind::transformer
