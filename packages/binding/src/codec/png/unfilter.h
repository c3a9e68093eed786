#pragma once

#include <cstddef>
#include <cstdint>

namespace imgbind::codec::png {

// Undoes one row's filter in place. `prev` is the previous unfiltered row of the same
// pass, or null for its first row; it must not overlap `row`. `stride` is the filter's
// pixel distance in bytes (1, 2, 3, 4, 6 or 8). False for an unknown filter type or
// distance.
bool unfilter_row(uint8_t filter, uint8_t* row, const uint8_t* prev, size_t length,
                  unsigned stride);

}  // namespace imgbind::codec::png
