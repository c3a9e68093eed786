/*
 * Turns the compressed image data into rows of stored samples by one of two routes. A
 * non-interlaced image is inflated into a single buffer, where each row is unfiltered and then
 * slid down over the filter bytes. An interlaced image needs a second full-size buffer, because
 * the pixels of a pass row are spread over the frame. Both routes take their sizes from
 * frame_geometry and charge their buffers to the same Limits. raw_frame_budget adds up those same
 * buffers, so a change to what either route allocates has to be made there too.
 */
#include "codec/png/frame.h"

#include <cstring>

#include "codec/png/buffer.h"
#include "codec/png/errors.h"
#include "codec/png/inflate.h"
#include "codec/png/interlace.h"
#include "codec/png/unfilter.h"
#include "common/checked_math.h"

namespace imgbind::codec::png {

namespace {

// Rows arrive as (filter byte, row); each is unfiltered where it lies, against the
// already packed row above, then moved down to its packed place.
CodecResult<Unit> unfilter_and_pack(uint8_t* buffer, const Header& header, uint64_t row_bytes) {
  const unsigned stride = filter_stride(header);
  const uint8_t* prev = nullptr;
  for (uint64_t y = 0; y < header.height; ++y) {
    uint8_t* filtered = buffer + y * (row_bytes + 1);
    // With row_bytes 10, row 2 arrives at offset 22 with its samples at 23 and is packed at 20 to
    // 29. Row 3 starts at 33, so packing does not touch a row still waiting to be unfiltered.
    uint8_t* packed = buffer + y * row_bytes;
    if (!unfilter_row(filtered[0], filtered + 1, prev, row_bytes, stride)) {
      return fail(png_error("invalid filter type"));
    }
    // Source and destination are only y + 1 bytes apart and usually overlap, which rules out
    // memcpy. The move comes after unfiltering, and prev then points at the packed copy because
    // the old place is partly overwritten.
    std::memmove(packed, filtered + 1, row_bytes);
    prev = packed;
  }
  return Unit{};
}

CodecResult<SampleVec<uint8_t>> decode_interlaced_rows(const PngInfo& info,
                                                       const FrameGeometry& geometry,
                                                       Limits& limits) {
  IMGBIND_ASSIGN_OR_RETURN(SampleVec<uint8_t> raw,
                           allocate_buffer<uint8_t>(geometry.raw_bytes, limits, true));
  IMGBIND_ASSIGN_OR_RETURN(SampleVec<uint8_t> inflated,
                           allocate_buffer<uint8_t>(geometry.inflated_bytes, limits));
  IMGBIND_RETURN_IF_ERROR(inflate_image_data(info, inflated, limits));
  IMGBIND_RETURN_IF_ERROR(
      deinterlace(info.header, inflated.data(), raw.data(), geometry.row_bytes));
  return raw;
}

}  // namespace

CodecResult<uint64_t> raw_frame_budget(const PngInfo& info, const FrameGeometry& geometry) {
  std::optional<uint64_t> total = checked_add(geometry.inflated_bytes, inflate_scratch_bytes(info));
  if (total && info.header.interlaced) total = checked_add(*total, geometry.raw_bytes);
  if (!total) return fail(memory_limit_error());
  return *total;
}

template <class T>
CodecResult<SampleVec<T>> decode_packed_rows(const PngInfo& info, const FrameGeometry& geometry,
                                             Limits& limits) {
  IMGBIND_ASSIGN_OR_RETURN(SampleVec<T> buffer,
                           allocate_buffer<T>(geometry.inflated_bytes, limits));
  uint8_t* bytes = reinterpret_cast<uint8_t*>(buffer.data());
  IMGBIND_RETURN_IF_ERROR(inflate_image_data(info, {bytes, geometry.inflated_bytes}, limits));
  IMGBIND_RETURN_IF_ERROR(unfilter_and_pack(bytes, info.header, geometry.row_bytes));
  // Cuts off the tail left by packing, one byte per row: 4 rows of 10 bytes inflate to 44 and keep
  // 40.
  buffer.resize(geometry.raw_bytes / sizeof(T));
  return buffer;
}

template CodecResult<SampleVec<uint8_t>> decode_packed_rows(const PngInfo&, const FrameGeometry&,
                                                            Limits&);
template CodecResult<SampleVec<uint16_t>> decode_packed_rows(const PngInfo&, const FrameGeometry&,
                                                             Limits&);

CodecResult<RawFrame> decode_raw_frame(const PngInfo& info, Limits& limits) {
  IMGBIND_ASSIGN_OR_RETURN(const FrameGeometry geometry, frame_geometry(info.header));
  RawFrame frame;
  frame.header = info.header;
  frame.row_bytes = geometry.row_bytes;
  if (info.header.interlaced) {
    IMGBIND_ASSIGN_OR_RETURN(frame.rows, decode_interlaced_rows(info, geometry, limits));
  } else {
    IMGBIND_ASSIGN_OR_RETURN(frame.rows, decode_packed_rows<uint8_t>(info, geometry, limits));
  }
  return frame;
}

}  // namespace imgbind::codec::png
