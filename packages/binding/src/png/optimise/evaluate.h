#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>

#include "png/optimise/errors.h"
#include "png/optimise/image.h"
#include "png/optimise/options.h"

namespace imgbind::png::optimise {

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

struct Choice {
  size_t candidate = 0;
  PngRowFilter filter = PngRowFilter::None;
};

// Compresses every candidate with every filter at `level` and picks the pair whose file
// would be smallest (image data, PLTE and tRNS). The trials run on the shared worker pool.
OptResult<Choice> choose_encoding(std::span<const Image* const> candidates,
                                  const RowFilterSet& filters, int level, Deadline deadline);

// The zlib stream of `image` filtered with `filter`.
OptResult<std::vector<uint8_t>> encode_image_data(const Image& image, PngRowFilter filter,
                                                  int level);

}  // namespace imgbind::png::optimise
