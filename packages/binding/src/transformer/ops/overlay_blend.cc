/*
 * Draws one decoded image over another by clipping it to the base, then working row by row in
 * small chunks. Each chunk of the overlay is read into a stack buffer as 8-bit RGBA, then blended
 * into the base's own samples in place. The reader comes from the overlay's layout and the blender
 * from the base's, so the two layouts may differ.
 */
#include "transformer/ops/overlay_blend.h"

#include <algorithm>

#include "transformer/ops/layout.h"
#include "transformer/ops/sample_math.h"

namespace imgbind::transformer {

namespace {

// Truncates instead of rounding: 127.5 becomes 127.
uint8_t to_u8(float o) { return clamp_truncate<uint8_t>(o); }

// One axis of the overlap: the span [start, end) of the base and the first overlay index.
struct Span {
  uint32_t start;
  uint32_t end;
  uint32_t src;
};

// Requires pos <= base and pos + size > 0, which keeps every sum below in range.
Span clip_axis(uint32_t base, uint32_t size, int64_t pos) {
  // With base 100, size 30 and pos -10, the end is min(20, 100) = 20 and the result is {0, 20,
  // 10}: ten overlay pixels fall before the edge. Since pos + size > 0, -pos is below size and
  // fits 32 bits.
  const int64_t end = std::min(pos + int64_t{size}, int64_t{base});
  if (pos >= 0) return {static_cast<uint32_t>(pos), static_cast<uint32_t>(end), 0};
  return {0, static_cast<uint32_t>(end), static_cast<uint32_t>(-pos)};
}

// The weights add up to 10000, so a grey pixel keeps its exact value and white gives 255, never
// more.
uint32_t luma(Rgba8 p) { return (2126u * p.r + 7152u * p.g + 722u * p.b) / 10000u; }

template <class T, unsigned N>
void write_rgba8(Rgba8 p, T* px) {
  if constexpr (std::is_floating_point_v<T>) {
    static_assert(N >= 3);
    px[0] = std::min(p.r / 255.0f, 1.0f);
    px[1] = std::min(p.g / 255.0f, 1.0f);
    px[2] = std::min(p.b / 255.0f, 1.0f);
    if constexpr (N == 4) px[3] = std::min(p.a / 255.0f, 1.0f);
  } else {
    // 257 stretches 8 bits over the full 16-bit range: 255 * 257 = 65535.
    constexpr uint32_t kScale = sizeof(T) == 1 ? 1 : 257;
    if constexpr (N <= 2) {
      // A grey base takes the luma of the blended colour; layouts without alpha drop the blended
      // alpha.
      px[0] = static_cast<T>(luma(p) * kScale);
      if constexpr (N == 2) px[1] = static_cast<T>(p.a * kScale);
    } else {
      px[0] = static_cast<T>(p.r * kScale);
      px[1] = static_cast<T>(p.g * kScale);
      px[2] = static_cast<T>(p.b * kScale);
      if constexpr (N == 4) px[3] = static_cast<T>(p.a * kScale);
    }
  }
}

// Row functions are chosen once per layout, so the per-pixel loops below never branch on
// the layout; `first` counts pixels from the start of the buffer.
using RowReader = void (*)(const void* samples, uint64_t first, uint32_t count, Rgba8* out);
using RowBlender = void (*)(void* samples, uint64_t first, uint32_t count, const Rgba8* top);

template <class T, unsigned N>
void read_row(const void* samples, uint64_t first, uint32_t count, Rgba8* out) {
  const T* px = static_cast<const T*>(samples) + first * N;
  for (uint32_t i = 0; i < count; ++i) out[i] = read_rgba8<T, N>(px + size_t{i} * N);
}

template <class T, unsigned N>
void blend_row(void* samples, uint64_t first, uint32_t count, const Rgba8* top) {
  T* px = static_cast<T*>(samples) + first * N;
  for (uint32_t i = 0; i < count; ++i) {
    T* p = px + size_t{i} * N;
    // Every pixel in the span is written back, even under a fully transparent overlay pixel, so
    // wider base samples take their 8-bit reading there too.
    write_rgba8<T, N>(blend_over(top[i], read_rgba8<T, N>(p)), p);
  }
}

struct RowFunctions {
  RowReader read;
  RowBlender blend;
};

RowFunctions row_functions(ColorType layout) {
  return dispatch_layout(layout, []<class T, unsigned N>() {
    return RowFunctions{read_row<T, N>, blend_row<T, N>};
  });
}

void* mutable_samples(DecodedImage& image) {
  return std::visit([](auto& v) -> void* { return v.data(); }, image.samples);
}

}  // namespace

Rgba8 blend_over(Rgba8 top, Rgba8 base) {
  if (top.a == 0) return base;
  if (top.a == 255) return top;
  // Past the two shortcuts fa lies strictly between 0 and 1, so ao is at least fa and the division
  // below is never by zero. Dividing by ao turns the alpha-weighted sum back into straight alpha.
  // For example, 200 at alpha 128 over an opaque 100 gives about 150.2, stored as 150.
  const float fa = static_cast<float>(top.a) / 255.0f;
  const float ba = static_cast<float>(base.a) / 255.0f;
  const float ao = (fa + ba) - fa * ba;
  const auto channel = [&](uint8_t fc, uint8_t bc) {
    const float f = static_cast<float>(fc) / 255.0f;
    const float b = static_cast<float>(bc) / 255.0f;
    return to_u8((f * fa + (1.0f - fa) * (b * ba)) / ao * 255.0f);
  };
  return {channel(top.r, base.r), channel(top.g, base.g), channel(top.b, base.b),
          to_u8(ao * 255.0f)};
}

std::optional<Overlap> find_overlap(uint32_t base_width, uint32_t base_height,
                                    uint32_t overlay_width, uint32_t overlay_height, int64_t x,
                                    int64_t y) {
  // Tested in this order, each test keeps the next one's sum from overflowing: after
  // x <= W, x + w is at most W + w; with w >= 0 it never falls below x.
  if (x > int64_t{base_width} || y > int64_t{base_height}) return std::nullopt;
  if (x + int64_t{overlay_width} <= 0 || y + int64_t{overlay_height} <= 0) return std::nullopt;
  const Span cols = clip_axis(base_width, overlay_width, x);
  const Span rows = clip_axis(base_height, overlay_height, y);
  // Catches what the tests above let through: an overlay starting exactly at the far edge (x ==
  // W), or one of zero width or height placed inside the base.
  if (cols.end == cols.start || rows.end == rows.start) return std::nullopt;
  return Overlap{cols.start, rows.start, cols.end - cols.start, rows.end - rows.start,
                 cols.src,   rows.src};
}

Result<Unit> draw_overlay(DecodedImage& base, const DecodedImage& overlay, int64_t x, int64_t y) {
  // Checked before the overlap, so an invalid image fails even where nothing would be drawn; a
  // valid overlay that misses the base succeeds.
  if (!sample_count(base) || !sample_count(overlay)) return fail(invalid_image_error());
  const auto area = find_overlap(base.width, base.height, overlay.width, overlay.height, x, y);
  if (!area) return Unit{};
  const RowReader read = row_functions(overlay.layout).read;
  const RowBlender blend = row_functions(base.layout).blend;
  const void* src = overlay.data();
  void* dst = mutable_samples(base);

  constexpr uint32_t kChunk = 256;
  Rgba8 top[kChunk];
  for (uint32_t r = 0; r < area->rows; ++r) {
    // Pixel indexes, not sample indexes: the row functions multiply by the channel count. The sums
    // are 64-bit because row times width can exceed 32 bits.
    const uint64_t src_row = (uint64_t{area->src_y} + r) * overlay.width + area->src_x;
    const uint64_t dst_row = (uint64_t{area->top} + r) * base.width + area->left;
    for (uint32_t c = 0; c < area->columns; c += kChunk) {
      // The last chunk is shorter: 600 columns run as 256, 256 and 88.
      const uint32_t count = std::min(kChunk, area->columns - c);
      read(src, src_row + c, count, top);
      blend(dst, dst_row + c, count, top);
    }
  }
  return Unit{};
}

}  // namespace imgbind::transformer
