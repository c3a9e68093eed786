#pragma once

#include "common/options.h"
#include "png/lossless_png.h"
#include "registration/napi/compressor.h"
#include "registration/options/option_readers.h"

namespace imgbind::png {

// The functions `losslessCompressPngSync` (a Node Buffer, held for the call) and
// `losslessCompressPng` (any Uint8Array).
struct LosslessPngCompressor
    : napi::OwnedBytesCompressor<PNGLosslessOptions, registration::read_PNGLosslessOptions,
                                 lossless_compress_png, 2, napi::HeldBuffer> {
  static constexpr napi::CompressorNames kNames{
      "losslessCompressPngSync", "lossless_compress_png_sync",
      "losslessCompressPng",     "lossless_compress_png",
      "LosslessPngTask",         napi::type_ids::kLosslessPngTask};
};

using LosslessPngTask = napi::CompressorTask<LosslessPngCompressor>;

}  // namespace imgbind::png
