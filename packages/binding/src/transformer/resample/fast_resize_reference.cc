/*
 * Computes the resize with scalar loops on the calling thread, using neither bands nor pass
 * objects. Argument checks, taps and alpha rounding come from the helpers the fast path also uses,
 * so a change to those moves both results together.
 */
#include "transformer/resample/fast_resize.h"

#include "transformer/resample/fast_resize_common.h"

namespace imgbind::transformer {

using namespace fast_resize_detail;

// One pixel channel at a time, every source row: slow and plain on purpose.
VoidResult<> fast_resize_rgba_reference(const RgbaRows& source, const SourceRegion& region,
                                        FastResizeFilter filter, std::span<uint8_t> dst,
                                        uint32_t dst_width, uint32_t dst_height) {
  bool empty = false;
  IMGBIND_RETURN_IF_ERROR(check_arguments(source, region, dst, dst_width, dst_height, &empty));
  if (empty) return Unit{};
  IMGBIND_ASSIGN_OR_RETURN(const Taps taps,
                           build_taps(source, region, filter, dst_width, dst_height));
  const AxisTaps<int32_t>& h = taps.h;
  const AxisTaps<int32_t>& v = taps.v;

  IMGBIND_ASSIGN_OR_RETURN(Scratch<uint8_t> line, allocate_scratch<uint8_t>(source.width, 4));
  // Holds a row for every source row, so the vertical loop indexes it by source row directly,
  // without subtracting v.lo.
  IMGBIND_ASSIGN_OR_RETURN(
      Scratch<uint8_t> middle,
      allocate_scratch_within<uint8_t>(rgba_allowance(source), source.height, dst_width, 4));
  for (uint32_t y = 0; y < source.height; ++y) {
    source.read(source, y, 0, source.width, line.data());
    for (uint32_t x = 0; x < source.width; ++x) {
      uint8_t* px = &line[size_t{x} * 4];
      for (int c = 0; c < 3; ++c) px[c] = premultiply(px[c], px[3]);
    }
    for (uint32_t x = 0; x < dst_width; ++x) {
      for (int c = 0; c < 4; ++c) {
        // Starting at half a unit makes the shift in fixed_to_u8 round to nearest instead of down.
        int32_t sum = kHalf;
        for (uint32_t k = 0; k < h.count[x]; ++k) {
          sum += line[(size_t{h.first[x]} + k) * 4 + c] * h.weights[size_t{x} * h.stride + k];
        }
        // Rounding and clamping to 8 bits between the passes is part of the result; keeping more
        // precision here would change output bytes.
        middle[(size_t{y} * dst_width + x) * 4 + c] = fixed_to_u8(sum);
      }
    }
  }
  for (uint32_t y = 0; y < dst_height; ++y) {
    for (uint32_t x = 0; x < dst_width; ++x) {
      uint8_t* out = &dst[(size_t{y} * dst_width + x) * 4];
      for (int c = 0; c < 4; ++c) {
        int32_t sum = kHalf;
        for (uint32_t k = 0; k < v.count[y]; ++k) {
          const size_t row = size_t{v.first[y]} + k;
          sum += middle[(row * dst_width + x) * 4 + c] * v.weights[size_t{y} * v.stride + k];
        }
        out[c] = fixed_to_u8(sum);
      }
      // Runs after all four channels are stored, since it divides by the final alpha: colour 50 at
      // alpha 100 gives (50 × 255 + 50) ÷ 100 = 128.
      for (int c = 0; c < 3; ++c) out[c] = unpremultiply(out[c], out[3]);
    }
  }
  return Unit{};
}

}  // namespace imgbind::transformer
