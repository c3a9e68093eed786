/*
 * Describes JPEG compression to the generic napi::CompressorTask as a set of names, types and
 * static functions. read_options supplies the options, run does the compression on plain bytes,
 * and to_js turns the output of run into a JavaScript value.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/options.h"
#include "common/result.h"
#include "jpeg/compress.h"
#include "registration/napi/compressor.h"
#include "registration/options/option_readers.h"

namespace imgbind::jpeg {

// The functions `compressJpegSync` and `compressJpeg`.
struct JpegCompressor {
  static constexpr napi::CompressorNames kNames{
      "compressJpegSync", "compress_jpeg_sync", "compressJpeg",
      "compress_jpeg",    "CompressJpegTask",   napi::type_ids::kCompressJpegTask};
  static constexpr size_t kSyncArgs = 3;
  using SyncInput = napi::BorrowedUint8Array;
  using Options = JpegCompressOptions;
  using Output = JpegCompressOutput;

  static constexpr auto read_options = registration::read_JpegCompressOptions;
  // Takes no napi_env, unlike to_js, so making JavaScript values is left to that later step.
  static Result<Output> run(std::span<const uint8_t> input, const Options& options);
  static napi::JsResult<napi_value> to_js(napi_env env, Output&& output);
};

using CompressJpegTask = napi::CompressorTask<JpegCompressor>;

}  // namespace imgbind::jpeg
