/*
 * Holds the forward PNG row filters, which replace each byte by its difference from a prediction
 * made from neighbouring bytes. row_filters returns the set built for one pixel distance, and the
 * caller picks a filter by its type number. Neighbours are read from the unfiltered rows and never
 * from the output.
 */
#include "codec/png/filter.h"

#include <cstring>

#include "codec/png/paeth.h"
#include "codec/png/pixel_distance.h"

namespace imgbind::codec::png {

namespace {

void filter_none(const uint8_t* cur, const uint8_t*, size_t n, uint8_t* out) {
  std::memcpy(out, cur, n);
}

void filter_up(const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* out) {
  // Differences wrap modulo 256: 3 minus 5 is stored as 254.
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(cur[i] - prev[i]);
}

template <unsigned B>
void filter_sub(const uint8_t* cur, const uint8_t*, size_t n, uint8_t* out) {
  // The first pixel has no left neighbour, which counts as zero. The minimum guards rows shorter
  // than one pixel.
  const size_t head = n < B ? n : B;
  for (size_t i = 0; i < head; ++i) out[i] = cur[i];
  for (size_t i = B; i < n; ++i) out[i] = static_cast<uint8_t>(cur[i] - cur[i - B]);
}

template <unsigned B>
void filter_average(const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* out) {
  const size_t head = n < B ? n : B;
  for (size_t i = 0; i < head; ++i) out[i] = static_cast<uint8_t>(cur[i] - (prev[i] >> 1));
  for (size_t i = B; i < n; ++i) {
    // The sum is an int, so 255 + 255 halves to 255 without losing the carry.
    out[i] = static_cast<uint8_t>(cur[i] - ((cur[i - B] + prev[i]) >> 1));
  }
}

template <unsigned B>
void filter_paeth(const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* out) {
  const size_t head = n < B ? n : B;
  // With left and upper-left at zero, the Paeth predictor always yields the upper byte.
  for (size_t i = 0; i < head; ++i) out[i] = static_cast<uint8_t>(cur[i] - prev[i]);
  for (size_t i = B; i < n; ++i) {
    out[i] = static_cast<uint8_t>(cur[i] - paeth_predictor(cur[i - B], prev[i], prev[i - B]));
  }
}

template <unsigned B>
constexpr RowFilters kFilters = {filter_none, filter_sub<B>, filter_up, filter_average<B>,
                                 filter_paeth<B>};

}  // namespace

std::optional<RowFilters> row_filters(unsigned bpp) {
  std::optional<RowFilters> filters;
  for_pixel_distance(bpp, [&]<unsigned B>() { filters = kFilters<B>; });
  return filters;
}

}  // namespace imgbind::codec::png
