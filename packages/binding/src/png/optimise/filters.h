#pragma once

#include <cstddef>
#include <cstdint>

#include "common/options.h"
#include "png/optimise/errors.h"
#include "png/optimise/image.h"

namespace imgbind::png::optimise {

// The image data before compression: each row as its filter byte and filtered bytes.
// The five plain strategies use one filter throughout; the others choose per row:
// MinSum the least sum of absolute signed bytes, Entropy the least byte entropy,
// Bigrams the fewest distinct byte pairs, BigEnt the least byte-pair entropy, and Brute
// what compresses smallest after the rows just chosen.
OptResult<SampleVec<uint8_t>> filter_image(const Image& image, PngRowFilter strategy);

}  // namespace imgbind::png::optimise
