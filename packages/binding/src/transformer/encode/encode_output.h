#pragma once

#include "common/image.h"
#include "common/result.h"
#include "transformer/encode/encoded_output.h"
#include "transformer/encode/output_format.h"

namespace imgbind::transformer {

// The encode step: the finished working image in the format an output method asked for.
// The image is only read; the caller releases it afterwards, whatever the outcome.
Result<EncodedOutput> encode_output(const DecodedImage& image, const OutputFormat& format);

// The raw pixels of an image that the caller gives up: its samples become the output
// without a copy, unless a much larger allocation stands behind them.
Result<EncodedOutput> raw_pixels_of(DecodedImage image);

}  // namespace imgbind::transformer
