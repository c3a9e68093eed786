/*
 * Turns the bytes of a PNG file into a DecodedImage. The header data is read first, then the
 * output layout and sizes are worked out and the memory need is checked against the limits.
 * Control then takes one of three paths: keep the 8-bit frame as the image, decode 16-bit samples
 * in their final buffer, or expand each row into a separate image. Errors from any step are passed
 * straight to the caller.
 */
#include "codec/decoders.h"
#include "codec/png/expand.h"
#include "codec/png/frame.h"
#include "codec/png/geometry.h"
#include "codec/png/reader.h"
#include "common/bytes.h"
#include "common/checked_math.h"

namespace imgbind::codec {

namespace {

using png::FrameGeometry;
using png::PngInfo;

DecodedImage image_of(const PngInfo& info, ColorType layout) {
  DecodedImage image;
  image.layout = layout;
  image.width = info.header.width;
  image.height = info.header.height;
  return image;
}

// Everything a decode will take from the allowance, checked before anything is allocated.
CodecResult<Unit> check_budget(const PngInfo& info, const FrameGeometry& geometry, ColorType layout,
                               bool in_place, const Limits& limits) {
  IMGBIND_ASSIGN_OR_RETURN(const uint64_t frame, png::raw_frame_budget(info, geometry));
  // An empty total stands for a sum that overflowed, and is refused below like one above the
  // limit.
  std::optional<uint64_t> total = frame;
  if (!in_place) {
    // Only the expanding path holds a second buffer. A 100 by 50 indexed image without
    // transparency adds 100 × 50 × 3 = 15000 bytes to the frame's.
    const auto image = checked_mul(info.header.width, info.header.height, bytes_per_pixel(layout));
    total = image ? checked_add(frame, *image) : std::nullopt;
  }
  if (!total || *total > limits.max_alloc) return fail(memory_limit_error());
  return Unit{};
}

// 8-bit samples already in the decoded layout: the frame becomes the image.
CodecResult<DecodedImage> adopt_frame(const PngInfo& info, ColorType layout, Limits& limits) {
  IMGBIND_ASSIGN_OR_RETURN(png::RawFrame frame, png::decode_raw_frame(info, limits));
  DecodedImage image = image_of(info, layout);
  image.samples = std::move(frame.rows);
  return image;
}

// 16-bit samples already in the decoded layout: decoded where they will stay, then
// brought into host byte order.
CodecResult<DecodedImage> decode_wide_in_place(const PngInfo& info, const FrameGeometry& geometry,
                                               ColorType layout, Limits& limits) {
  IMGBIND_ASSIGN_OR_RETURN(SampleVec<uint16_t> samples,
                           png::decode_packed_rows<uint16_t>(info, geometry, limits));
  // Must run before the samples are handed over, since the file stores them high byte first.
  big_endian_to_native16(samples.data(), samples.size());
  DecodedImage image = image_of(info, layout);
  image.samples = std::move(samples);
  return image;
}

CodecResult<DecodedImage> decode_expanded(const PngInfo& info, ColorType layout, Limits& limits) {
  const png::Header& h = info.header;
  IMGBIND_ASSIGN_OR_RETURN(DecodedImage image, allocate_image(layout, h.width, h.height, limits));
  // The image and the raw frame exist together from here on, which is why check_budget adds up
  // both.
  IMGBIND_ASSIGN_OR_RETURN(png::RawFrame frame, png::decode_raw_frame(info, limits));
  const png::RowExpander expand = png::make_row_expander(info);
  uint8_t* out = image_bytes(image).data();
  // The 64-bit type keeps y * out_row from wrapping on large images.
  const uint64_t out_row = uint64_t(h.width) * bytes_per_pixel(layout);
  for (uint64_t y = 0; y < h.height; ++y) {
    expand(frame.rows.data() + y * frame.row_bytes, out + y * out_row, h.width);
  }
  return image;
}

}  // namespace

CodecResult<DecodedImage> decode_png(std::span<const uint8_t> bytes, Limits& limits) {
  IMGBIND_ASSIGN_OR_RETURN(const PngInfo info, png::read_png_info(bytes));
  IMGBIND_ASSIGN_OR_RETURN(const FrameGeometry geometry, png::frame_geometry(info.header));
  const ColorType layout = png::output_layout(info);
  const bool stored = png::stores_output_layout(info);
  const bool wide = info.header.bit_depth == 16;
  // Interlaced 16-bit images take the expanding path although their samples already fit, because
  // decode_packed_rows handles non-interlaced frames only. Their rows then go through copy16,
  // which also fixes the byte order.
  const bool in_place = stored && (!wide || !info.header.interlaced);
  IMGBIND_RETURN_IF_ERROR(check_budget(info, geometry, layout, in_place, limits));

  if (in_place && !wide) return adopt_frame(info, layout, limits);
  if (in_place) return decode_wide_in_place(info, geometry, layout, limits);
  return decode_expanded(info, layout, limits);
}

}  // namespace imgbind::codec
