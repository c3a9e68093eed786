/*
 * Works out how many bytes a frame takes, both as plain rows and as the filtered stream that the
 * inflater has to fill exactly. For an interlaced image the stream size is the sum over the seven
 * passes, whose origins, steps and sizes come from adam7_passes.
 */
#include "codec/png/geometry.h"

#include "common/checked_math.h"

namespace imgbind::codec::png {

namespace {

uint32_t pass_extent(uint32_t full, uint32_t start, uint32_t step) {
  // Rounds up, so a partial step still holds a pixel: from start 4 with step 8, width 5 gives 1
  // and width 4 gives 0. The test also keeps the unsigned subtraction from wrapping.
  return full > start ? (full - start + step - 1) / step : 0;
}

std::optional<uint64_t> filtered_size(const Header& h, uint32_t width, uint32_t height) {
  // Without this, a pass of zero width would still be charged one filter byte per row.
  if (width == 0 || height == 0) return uint64_t{0};
  return checked_mul(height, row_bytes(h, width) + 1);
}

}  // namespace

std::array<Pass, 7> adam7_passes(uint32_t width, uint32_t height) {
  static constexpr uint8_t kX0[7] = {0, 4, 0, 2, 0, 1, 0};
  static constexpr uint8_t kY0[7] = {0, 0, 4, 0, 2, 0, 1};
  static constexpr uint8_t kDx[7] = {8, 8, 4, 4, 2, 2, 1};
  static constexpr uint8_t kDy[7] = {8, 8, 8, 4, 4, 2, 2};
  std::array<Pass, 7> passes;
  for (int i = 0; i < 7; ++i) {
    Pass& p = passes[i];
    p.x0 = kX0[i];
    p.y0 = kY0[i];
    p.dx = kDx[i];
    p.dy = kDy[i];
    p.width = pass_extent(width, p.x0, p.dx);
    p.height = pass_extent(height, p.y0, p.dy);
  }
  return passes;
}

CodecResult<FrameGeometry> frame_geometry(const Header& header) {
  FrameGeometry g;
  g.row_bytes = row_bytes(header, header.width);
  const auto raw = checked_mul(g.row_bytes, header.height);
  if (!raw) return fail(memory_limit_error());
  g.raw_bytes = *raw;

  if (!header.interlaced) {
    const auto inflated = filtered_size(header, header.width, header.height);
    if (!inflated) return fail(memory_limit_error());
    g.inflated_bytes = *inflated;
    return g;
  }
  // An 8×8 image of one byte per pixel has 64 pixel bytes and 15 pass rows, hence 79 bytes.
  for (const Pass& p : adam7_passes(header.width, header.height)) {
    const auto pass_bytes = filtered_size(header, p.width, p.height);
    const auto total = pass_bytes ? checked_add(g.inflated_bytes, *pass_bytes) : std::nullopt;
    if (!total) return fail(memory_limit_error());
    g.inflated_bytes = *total;
  }
  return g;
}

}  // namespace imgbind::codec::png
