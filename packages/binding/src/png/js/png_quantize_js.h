/*
 * Binds `quantize_png` and its options reader to the shared compressor template, so that only the
 * names are given here; the sync and async functions run the same native call.
 */
#pragma once

#include "common/options.h"
#include "png/quantise/quantize_png.h"
#include "registration/napi/compressor.h"
#include "registration/options/option_readers.h"

namespace imgbind::png {

// The functions `pngQuantizeSync` and `pngQuantize`.
struct PngQuantizer
    : napi::OwnedBytesCompressor<PngQuantOptions, registration::read_PngQuantOptions, quantize_png,
                                 2, napi::BorrowedUint8Array> {
  static constexpr napi::CompressorNames kNames{"pngQuantizeSync", "png_quantize_sync",
                                                "pngQuantize",     "png_quantize",
                                                "PngQuantTask",    napi::type_ids::kPngQuantTask};
};

using PngQuantTask = napi::CompressorTask<PngQuantizer>;

}  // namespace imgbind::png
