/*
 * Resamples a region of an RGBA source into a packed buffer with two separable passes over
 * fixed-point weights. Arguments are checked first, then the taps of both axes are built, then a
 * pass implementation is chosen and handed to one shared driver. That driver reads and
 * premultiplies source rows, filters them horizontally into an intermediate image, filters that
 * vertically into the destination and divides the alpha out again. The intermediate holds only the
 * rows the vertical taps use, so its row 0 is source row v.lo.
 */
#include "transformer/resample/fast_resize.h"

#include <algorithm>

#include "transformer/resample/bands.h"
#include "transformer/resample/fast_passes_portable.h"
#include "transformer/resample/fast_passes_sse2.h"
#include "transformer/resample/fast_resize_common.h"

namespace imgbind::transformer {

namespace fast_resize_detail {

namespace {

// Horizontal pass over just the source rows and columns the taps reach, into 8-bit
// premultiplied rows; then the vertical pass into the destination. Each pass runs in
// bands of rows on the worker pool.
template <class Passes>
VoidResult<> run_passes(const RgbaRows& source, const Taps& taps, const Passes& passes,
                        std::span<uint8_t> dst, uint32_t dst_width, uint32_t dst_height) {
  const AxisTaps<int32_t>& h = taps.h;
  const AxisTaps<int32_t>& v = taps.v;
  const size_t row_bytes = static_cast<size_t>(dst_width) * 4;
  const uint32_t middle_rows = v.hi - v.lo;
  const Bands across = plan_bands(middle_rows, row_bytes);
  // One source line per band, with a spare pixel: the paired loads of a last odd tap
  // read it with weight 0.
  const uint64_t line_bytes = (uint64_t{h.hi - h.lo} + 1) * 4;
  // Bands run concurrently, so each gets its own slice of this buffer, at band × line_bytes.
  IMGBIND_ASSIGN_OR_RETURN(Scratch<uint8_t> lines,
                           allocate_scratch<uint8_t>(line_bytes, across.count));
  IMGBIND_ASSIGN_OR_RETURN(
      Scratch<uint8_t> middle,
      allocate_scratch_within<uint8_t>(rgba_allowance(source), middle_rows, row_bytes));

  run_bands(across, middle_rows, [&](size_t band, uint32_t first, uint32_t end) {
    uint8_t* line = lines.data() + band * line_bytes;
    // The read below fills only h.hi - h.lo pixels, so the spare one, cleared once here, stays
    // zero for every row of the band.
    std::fill(line + line_bytes - 4, line + line_bytes, uint8_t{0});
    for (uint32_t y = first; y < end; ++y) {
      source.read(source, v.lo + y, h.lo, h.hi, line);
      premultiply_row(line, h.hi - h.lo);
      passes.horizontal(line, middle.data() + y * row_bytes);
    }
  });
  // The vertical taps of one band can reach intermediate rows written by several horizontal bands,
  // so all of those must be finished before this starts.
  run_bands(
      plan_bands(dst_height, row_bytes), dst_height, [&](size_t, uint32_t first, uint32_t end) {
        for (uint32_t r = first; r < end; ++r) {
          uint8_t* out = dst.data() + r * row_bytes;
          // Tap positions are source rows and have to be shifted by v.lo: with v.lo = 10, an
          // output row whose first tap is 12 starts at intermediate row 2.
          passes.vertical(middle.data() + (v.first[r] - v.lo) * row_bytes,
                          v.weights.data() + static_cast<size_t>(r) * v.stride, v.count[r], out);
          unpremultiply_row(out, dst_width);
        }
      });
  return Unit{};
}

template <bool kAllowSimd>
VoidResult<> resize(const RgbaRows& source, const SourceRegion& region, FastResizeFilter filter,
                    std::span<uint8_t> dst, uint32_t dst_width, uint32_t dst_height) {
  bool empty = false;
  IMGBIND_RETURN_IF_ERROR(check_arguments(source, region, dst, dst_width, dst_height, &empty));
  // Leaves before any taps are built or scratch is allocated for a destination without pixels.
  if (empty) return Unit{};
  IMGBIND_ASSIGN_OR_RETURN(const Taps taps,
                           build_taps(source, region, filter, dst_width, dst_height));
#if defined(__SSE2__)
  if constexpr (kAllowSimd) {
    IMGBIND_ASSIGN_OR_RETURN(std::optional<Sse2Passes> sse2, Sse2Passes::make(taps, dst_width));
    // An empty optional is not an error: control falls through to the portable passes, which take
    // the same taps.
    if (sse2) return run_passes(source, taps, *sse2, dst, dst_width, dst_height);
  }
#endif
  IMGBIND_ASSIGN_OR_RETURN(PortablePasses portable, PortablePasses::make(taps, dst_width));
  return run_passes(source, taps, portable, dst, dst_width, dst_height);
}

}  // namespace

VoidResult<> fast_resize_portable(const RgbaRows& source, const SourceRegion& region,
                                  FastResizeFilter filter, std::span<uint8_t> dst,
                                  uint32_t dst_width, uint32_t dst_height) {
  return resize<false>(source, region, filter, dst, dst_width, dst_height);
}

}  // namespace fast_resize_detail

VoidResult<> fast_resize_rgba(const RgbaRows& source, const SourceRegion& region,
                              FastResizeFilter filter, std::span<uint8_t> dst, uint32_t dst_width,
                              uint32_t dst_height) {
  return fast_resize_detail::resize<true>(source, region, filter, dst, dst_width, dst_height);
}

}  // namespace imgbind::transformer
