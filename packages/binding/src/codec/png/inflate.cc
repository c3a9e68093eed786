/*
 * Decompresses the image data into a buffer whose size the caller has computed beforehand. A
 * single chunk is read in place, while several are first joined without their framing into a
 * scratch buffer charged to Limits. The output size must match exactly, so wrong geometry shows up
 * as too little or too much data.
 */
#include "codec/png/inflate.h"

#include <libdeflate.h>

#include <cstring>
#include <memory>

#include "codec/png/buffer.h"
#include "codec/png/errors.h"

namespace imgbind::codec::png {

namespace {

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Copies the payloads of the IDAT run, which read_png_info has already checked, end to end.
void gather(std::span<const uint8_t> run, uint8_t* out) {
  ChunkReader reader(run);
  for (auto chunk = reader.next(); chunk.ok() && chunk.value(); chunk = reader.next()) {
    const std::span<const uint8_t> data = chunk.value()->data;
    if (!data.empty()) std::memcpy(out, data.data(), data.size());
    out += data.size();
  }
}

CodecResult<Unit> inflate_stream(std::span<const uint8_t> stream, std::span<uint8_t> out) {
  std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d(libdeflate_alloc_decompressor());
  if (!d) return fail(memory_limit_error());
  // Passing null for the actual output size makes libdeflate report a stream that fills less than
  // `out` as LIBDEFLATE_SHORT_OUTPUT instead of success.
  switch (libdeflate_zlib_decompress(d.get(), stream.data(), stream.size(), out.data(), out.size(),
                                     nullptr)) {
    case LIBDEFLATE_SUCCESS:
      return Unit{};
    case LIBDEFLATE_SHORT_OUTPUT:
      return fail(png_error("not enough image data"));
    case LIBDEFLATE_INSUFFICIENT_SPACE:
      return fail(png_error("too much image data"));
    default:
      return fail(png_error("corrupt deflate stream"));
  }
}

}  // namespace

uint64_t inflate_scratch_bytes(const PngInfo& info) {
  // Must mirror the branch in inflate_image_data: chunks of 100 and 50 payload bytes cost 150
  // here, a lone chunk nothing.
  return info.image_data_chunks > 1 ? info.image_data_bytes : 0;
}

CodecResult<Unit> inflate_image_data(const PngInfo& info, std::span<uint8_t> out, Limits& limits) {
  if (info.image_data_chunks == 1) {
    // One chunk: inflate straight from the file.
    return inflate_stream(info.image_data.subspan(8, info.image_data_bytes), out);
  }
  IMGBIND_ASSIGN_OR_RETURN(SampleVec<uint8_t> stream,
                           allocate_buffer<uint8_t>(info.image_data_bytes, limits));
  gather(info.image_data, stream.data());
  return inflate_stream(stream, out);
}

}  // namespace imgbind::codec::png
