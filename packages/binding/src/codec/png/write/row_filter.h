#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/image_error.h"
#include "codec/png/filter.h"

namespace imgbind::codec::png {

// PNG filter types 0 to 4, or Adaptive: a choice per row.
enum class PngFilter : uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4, Adaptive = 5 };

// Filters the rows of one image. `bpp` is the filter's byte distance (bytes per complete
// pixel, at least 1).
class RowFilterer {
 public:
  static CodecResult<RowFilterer> create(PngFilter filter, unsigned bpp, size_t row_bytes);

  // Writes the filter type byte and the filtered row to out[0 .. row_bytes]. `prev` is
  // the unfiltered previous row, or null for the first row.
  void filter(const uint8_t* cur, const uint8_t* prev, uint8_t* out);

 private:
  uint8_t adaptive(const uint8_t* cur, const uint8_t* prev, uint8_t* out);

  PngFilter filter_ = PngFilter::None;
  size_t row_bytes_ = 0;
  RowFilters filters_{};
  std::vector<uint8_t> zero_row_;
  std::vector<uint8_t> scratch_;
};

}  // namespace imgbind::codec::png
