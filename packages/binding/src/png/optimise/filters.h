#pragma once

#include <cstddef>
#include <cstdint>

#include "common/options.h"
#include "png/optimise/errors.h"
#include "png/optimise/image.h"

namespace imgbind::png::optimise {

// Applies one of the five PNG filters to `row`; `prev` is the row above unfiltered, or
// null for the first row. `stride` is the distance to the left pixel in bytes.
void filter_row(uint8_t type, const uint8_t* row, const uint8_t* prev, size_t length,
                unsigned stride, uint8_t* out);

// The image data before compression: each row as its filter byte and filtered bytes.
// The five plain strategies use one filter throughout; the others choose per row:
// MinSum the least sum of absolute signed bytes, Entropy the least byte entropy,
// Bigrams the fewest distinct byte pairs, BigEnt the least byte-pair entropy, and Brute
// what compresses smallest after the rows just chosen.
OptResult<SampleVec<uint8_t>> filter_image(const Image& image, PngRowFilter strategy);

}  // namespace imgbind::png::optimise
