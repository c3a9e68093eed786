#pragma once

#include <algorithm>
#include <cstdint>

#include "common/worker_pool.h"

namespace imgbind::transformer {

// Rows of a resampling pass split into bands that run on the shared worker pool. Every
// row is computed the same way whichever band holds it, so the split never shows in the
// result.
struct Bands {
  uint32_t count = 1;
  uint32_t rows_per_band = 0;
};

// Bands of at least 2^16 samples of output each, so that small images stay on one thread.
inline Bands plan_bands(uint32_t rows, uint64_t samples_per_row) {
  constexpr uint64_t kBandSamples = uint64_t{1} << 16;
  const uint64_t total = uint64_t{rows} * samples_per_row;
  const uint64_t count = std::max<uint64_t>(
      1, std::min<uint64_t>({WorkerPool::shared().concurrency(), rows, total / kBandSamples}));
  Bands bands;
  bands.count = static_cast<uint32_t>(count);
  bands.rows_per_band = static_cast<uint32_t>((rows + count - 1) / count);
  return bands;
}

// Calls run(band, first_row, end_row) for every band; returns when all are done.
template <class F>
void run_bands(const Bands& bands, uint32_t rows, F&& run) {
  auto one = [&](size_t band) {
    const uint32_t first = static_cast<uint32_t>(band) * bands.rows_per_band;
    const uint32_t end = std::min<uint32_t>(rows, first + bands.rows_per_band);
    if (first < end) run(band, first, end);
  };
  if (bands.count == 1) {
    one(0);
  } else {
    WorkerPool::shared().parallel_for(bands.count, bands.count, one);
  }
}

}  // namespace imgbind::transformer
