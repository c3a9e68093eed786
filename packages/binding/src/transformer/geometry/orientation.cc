#include "transformer/geometry/orientation.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "common/layout_dispatch.h"

namespace imgbind::transformer {

namespace {

// Every orientation reads the source along a straight line per target row: target
// (u, v) takes source pixel origin + u × step_u + v × step_v.
struct Walk {
  ptrdiff_t origin;
  ptrdiff_t step_u;
  ptrdiff_t step_v;
  bool transposed;  // target rows run along source columns
};

Walk walk_for(Orientation o, ptrdiff_t w, ptrdiff_t h) {
  const ptrdiff_t last_row = (h - 1) * w;
  switch (o) {
    case Orientation::Horizontal:
      return {0, 1, w, false};
    case Orientation::MirrorHorizontal:
      return {w - 1, -1, w, false};
    case Orientation::Rotate180:
      return {last_row + w - 1, -1, -w, false};
    case Orientation::MirrorVertical:
      return {last_row, 1, -w, false};
    case Orientation::MirrorHorizontalAndRotate270Cw:
      return {0, w, 1, true};
    case Orientation::Rotate90Cw:
      return {last_row, -w, 1, true};
    case Orientation::MirrorHorizontalAndRotate90Cw:
      return {last_row + w - 1, -w, -1, true};
    case Orientation::Rotate270Cw:
      break;
  }
  return {w - 1, w, -1, true};
}

// Target rows u0..u1 of columns v0..v1; the walk pointer moves by constant steps.
// Pixels are C samples of T; the fixed-size copies compile to plain moves.
template <class T, unsigned C>
void copy_block(const T* src, T* dst, size_t dst_width, const Walk& walk, size_t u0, size_t u1,
                size_t v0, size_t v1) {
  const ptrdiff_t step = walk.step_u * static_cast<ptrdiff_t>(C);
  for (size_t v = v0; v < v1; ++v) {
    // An index, not a pointer, runs past the row's last pixel after the loop.
    ptrdiff_t i = (walk.origin + static_cast<ptrdiff_t>(u0) * walk.step_u +
                   static_cast<ptrdiff_t>(v) * walk.step_v) *
                  static_cast<ptrdiff_t>(C);
    T* d = dst + (v * dst_width + u0) * C;
    for (size_t u = u0; u < u1; ++u, i += step, d += C) std::memcpy(d, src + i, sizeof(T) * C);
  }
}

// Transposing walks go tile by tile, so that both the rows written and the source
// columns read stay in cache.
template <class T, unsigned C>
void orient_pixels(const T* src, T* dst, size_t dst_width, size_t dst_height, const Walk& walk) {
  if (!walk.transposed) {
    copy_block<T, C>(src, dst, dst_width, walk, 0, dst_width, 0, dst_height);
    return;
  }
  constexpr size_t kTile = 64;
  for (size_t v0 = 0; v0 < dst_height; v0 += kTile) {
    const size_t v1 = std::min(dst_height, v0 + kTile);
    for (size_t u0 = 0; u0 < dst_width; u0 += kTile) {
      copy_block<T, C>(src, dst, dst_width, walk, u0, std::min(dst_width, u0 + kTile), v0, v1);
    }
  }
}

Error invalid_orientation(uint16_t value) {
  return Error{Status::InvalidArg, "Invalid orientation " + std::to_string(value)};
}

}  // namespace

Result<std::optional<Orientation>> orientation_to_apply(const TransformArgs& args,
                                                        std::optional<uint16_t> exif_orientation) {
  uint16_t value = args.orientation;
  if (value == 0) {
    if (!args.rotate_requested || !exif_orientation) return std::optional<Orientation>{};
    value = *exif_orientation;
  }
  if (value < 1 || value > 8) return fail(invalid_orientation(value));
  return std::optional<Orientation>{static_cast<Orientation>(value)};
}

Result<DecodedImage> orient_image(const DecodedImage& image, Orientation orientation) {
  const bool transposed = static_cast<int>(orientation) >= 5;
  const uint32_t out_w = transposed ? image.height : image.width;
  const uint32_t out_h = transposed ? image.width : image.height;
  IMGBIND_ASSIGN_OR_RETURN(
      DecodedImage out, allocate_working_image(image.layout, out_w, out_h, phase_allowance(image)));
  if (out_w == 0 || out_h == 0) return out;
  const Walk walk = walk_for(orientation, image.width, image.height);
  dispatch_layout(image.layout, [&]<class T, unsigned C>() {
    orient_pixels<T, C>(sample_data<T>(image), sample_data<T>(out), out_w, out_h, walk);
  });
  return out;
}

VoidResult<> orientation_phase(WorkingImage& work, const TransformArgs& args,
                               std::optional<uint16_t> exif_orientation) {
  IMGBIND_ASSIGN_OR_RETURN(const std::optional<Orientation> orientation,
                           orientation_to_apply(args, exif_orientation));
  if (!orientation || *orientation == Orientation::Horizontal) return Unit{};
  IMGBIND_ASSIGN_OR_RETURN(DecodedImage out, orient_image(work.view(), *orientation));
  work.replace(std::move(out));
  return Unit{};
}

}  // namespace imgbind::transformer
