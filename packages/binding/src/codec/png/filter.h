#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace imgbind::codec::png {

// One forward row filter: writes the n filtered bytes of `cur` to `out`. `prev` is the
// unfiltered row above, a zero row for the first one; neither overlaps `out`.
using RowFilterFn = void (*)(const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* out);

// The filters None, Sub, Up, Average and Paeth, indexed by filter type.
using RowFilters = std::array<RowFilterFn, 5>;

// The filters at a pixel distance of `bpp` bytes (1, 2, 3, 4, 6 or 8), each instantiated
// for its distance so the compiler can vectorise it; nothing for another distance.
std::optional<RowFilters> row_filters(unsigned bpp);

}  // namespace imgbind::codec::png
