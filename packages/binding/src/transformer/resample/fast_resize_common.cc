/*
 * Holds the steps that come before any filtering in both the fast resampler and its reference:
 * reading packed rows, validating arguments and computing weights. Because both call the same
 * check_arguments and build_taps, they reject the same input with the same text and filter with
 * identical weights.
 */
#include "transformer/resample/fast_resize_common.h"

#include <algorithm>
#include <string>

#include "common/checked_math.h"
#include "transformer/resample/kernels.h"

namespace imgbind::transformer {

namespace {

Error resampler_error(std::string text) { return Error{Status::GenericFailure, std::move(text)}; }

Error crop_error(const char* why) {
  return resampler_error(std::string("Source cropping option is invalid: ") + why);
}

void read_packed_rows(const RgbaRows& rows, uint32_t y, uint32_t x_begin, uint32_t x_end,
                      uint8_t* out) {
  const auto* pixels = static_cast<const uint8_t*>(rows.context);
  // Widening y first keeps the product out of 32-bit arithmetic. In a 10-pixel-wide image, row 2
  // from column 3 starts at byte (2 * 10 + 3) * 4 = 92.
  const uint8_t* row = pixels + (static_cast<size_t>(y) * rows.width + x_begin) * 4;
  std::copy(row, row + static_cast<size_t>(x_end - x_begin) * 4, out);
}

}  // namespace

// Only the pointer is stored, so the pixel buffer must outlive every read through the result.
RgbaRows rgba_rows(const uint8_t* pixels, uint32_t width, uint32_t height) {
  return RgbaRows{width, height, pixels, read_packed_rows};
}

namespace fast_resize_detail {

VoidResult<> check_arguments(const RgbaRows& source, const SourceRegion& region,
                             std::span<uint8_t> dst, uint32_t dst_width, uint32_t dst_height,
                             bool* empty) {
  *empty = dst_width == 0 || dst_height == 0;
  // Tested first, so an empty destination succeeds even with an unusable source or region.
  if (*empty) return Unit{};
  if (source.width == 0 || source.height == 0 || !source.read) {
    return fail(resampler_error("Source or destination image is not supported"));
  }
  const auto needed = checked_mul(dst_width, dst_height, 4);
  if (!needed || dst.size() < *needed) {
    return fail(resampler_error("Size of buffer is smaller than required"));
  }
  const double w = source.width;
  const double h = source.height;
  // The negated comparison also rejects NaN, which would pass a plain test for less than zero.
  if (!(region.width >= 0) || !(region.height >= 0)) {
    return fail(crop_error("Width or height of the crop box is less than zero"));
  }
  if (!(region.left >= 0 && region.top >= 0 && region.left <= w && region.top <= h)) {
    return fail(crop_error("Position of the crop box is out of the image boundaries"));
  }
  // A box may end exactly on the edge: in a source 100 wide, left 60 with width 40 passes and
  // width 40.5 fails.
  if (region.left + region.width > w || region.top + region.height > h) {
    return fail(crop_error("Size of the crop box is out of the image boundaries"));
  }
  return Unit{};
}

Result<Taps> build_taps(const RgbaRows& source, const SourceRegion& region, FastResizeFilter filter,
                        uint32_t dst_width, uint32_t dst_height) {
  const Kernel kernel = fast_resize_kernel(filter);
  Taps taps;
  // The last two numbers select the range of output pixels to build taps for, here the whole axis.
  IMGBIND_ASSIGN_OR_RETURN(
      taps.h,
      fixed_taps({source.width, region.left, region.width, dst_width, 0, dst_width}, kernel));
  IMGBIND_ASSIGN_OR_RETURN(
      taps.v,
      fixed_taps({source.height, region.top, region.height, dst_height, 0, dst_height}, kernel));
  return taps;
}

}  // namespace fast_resize_detail
}  // namespace imgbind::transformer
