/*
 * Inflates a PNG's image data into a buffer of the exact expected size. A single IDAT chunk is
 * read in place, while several are first joined in a scratch buffer charged to the limits.
 * Failures of the inflater are translated into image errors.
 */
#include "codec/png/inflate.h"

#include <cstring>

#include "codec/deflate.h"
#include "codec/png/buffer.h"
#include "codec/png/errors.h"

namespace imgbind::codec::png {

namespace {

// Copies the payloads of the IDAT run, which read_png_info has already checked, end to end.
void gather(std::span<const uint8_t> run, uint8_t* out) {
  ChunkReader reader(run);
  for (auto chunk = reader.next(); chunk.ok() && chunk.value(); chunk = reader.next()) {
    const std::span<const uint8_t> data = chunk.value()->data;
    // An empty chunk is legal and adds nothing, so the copy is skipped.
    if (!data.empty()) std::memcpy(out, data.data(), data.size());
    out += data.size();
  }
}

CodecResult<Unit> inflate_stream(std::span<const uint8_t> stream, std::span<uint8_t> out) {
  auto inflated = inflate_exact(DeflateFormat::Zlib, stream, out);
  if (inflated.ok()) return Unit{};
  switch (inflated.error()) {
    case InflateError::OutOfMemory:
      return fail(memory_limit_error());
    case InflateError::EndedEarly:
      return fail(png_error("not enough image data"));
    case InflateError::NoRoom:
      return fail(png_error("too much image data"));
    default:
      return fail(png_error("corrupt deflate stream"));
  }
}

}  // namespace

uint64_t inflate_scratch_bytes(const PngInfo& info) {
  // Must follow the same split as inflate_image_data, or the budget would not match what is
  // allocated.
  return info.image_data_chunks > 1 ? info.image_data_bytes : 0;
}

CodecResult<Unit> inflate_image_data(const PngInfo& info, std::span<uint8_t> out, Limits& limits) {
  if (info.image_data_chunks == 1) {
    // One chunk: inflate straight from the file.
    return inflate_stream(info.image_data.subspan(8, info.image_data_bytes), out);
  }
  IMGBIND_ASSIGN_OR_RETURN(SampleVec<uint8_t> stream,
                           allocate_buffer<uint8_t>(info.image_data_bytes, limits));
  // Two payloads of 100 and 50 bytes span 174 bytes in the run but fill exactly 150 here.
  gather(info.image_data, stream.data());
  return inflate_stream(stream, out);
}

}  // namespace imgbind::codec::png
