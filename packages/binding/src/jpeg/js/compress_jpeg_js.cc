/*
 * Runs the JPEG compression and turns its output into a JavaScript buffer. A re-encoded vector is
 * moved into the buffer helper, while transcoded bytes stay where the library put them and are
 * wrapped as an external buffer, with a callback that frees the whole transcode state.
 */
#include "jpeg/js/compress_jpeg_js.h"

#include <utility>
#include <vector>

#include "registration/napi/bytes.h"

namespace imgbind::jpeg {

namespace {

// The data pointer goes unused because the state behind `context` owns those bytes: deleting it
// frees them along with the codec structs.
void free_transcoded_jpeg(void* context, uint8_t*) { TranscodedJpeg::free_transcoded(context); }

}  // namespace

Result<JpegCompressOutput> JpegCompressor::run(std::span<const uint8_t> input,
                                               const JpegCompressOptions& options) {
  return compress_jpeg(input, options.quality, options.optimize_scans);
}

// Hands the output to JavaScript without copying the library's bytes.
napi::JsResult<napi_value> JpegCompressor::to_js(napi_env env, JpegCompressOutput&& output) {
  if (auto* bytes = std::get_if<std::vector<uint8_t>>(&output)) {
    return napi::make_buffer_from_bytes(env, std::move(*bytes));
  }
  auto& transcoded = std::get<TranscodedJpeg>(output);
  if (transcoded.data() == nullptr) {
    return napi::fail_with(Status::InvalidArg, "Borrowed data should not be null");
  }
  // Pointer and size are read before release() empties `transcoded`; after it, data() would give
  // null and size() 0.
  uint8_t* data = transcoded.data();
  const size_t size = transcoded.size();
  auto buffer =
      napi::make_external_buffer(env, data, size, free_transcoded_jpeg, transcoded.release());
  if (!buffer.ok()) {
    // Keeps the status of the failure but replaces its text.
    return napi::fail_with(buffer.error().status, "Failed to create buffer slice from data");
  }
  return buffer;
}

}  // namespace imgbind::jpeg
