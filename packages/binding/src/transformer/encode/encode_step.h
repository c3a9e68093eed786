#pragma once

#include "codec/encoded_output.h"
#include "codec/image_error.h"
#include "common/image.h"
#include "common/result.h"
#include "transformer/encode/output_format.h"

namespace imgbind::transformer {

// What the encode step hands on: the codec's holder of encoded bytes.
using codec::EncodedOutput;

// The encode step: the finished working image in the format an output method asked for.
// The image is only read; the caller releases it afterwards, whatever the outcome.
Result<EncodedOutput> encode_output(const DecodedImage& image, const OutputFormat& format);

// The raw pixels of an image that the caller gives up: its samples become the output
// without a copy, unless a much larger allocation stands behind them.
Result<EncodedOutput> raw_pixels_of(DecodedImage image);

// A failure of the codec's PNG or JPEG encoder as the encode step reports it.
Error png_encode_error(codec::ImageError error);
Error jpeg_encode_error(codec::ImageError error);

}  // namespace imgbind::transformer
