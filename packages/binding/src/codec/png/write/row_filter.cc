/*
 * Turns unfiltered rows into PNG filtered rows, each led by its filter type byte. create picks the
 * filter functions for the pixel size and allocates the buffers the chosen mode needs; filter then
 * runs once per row, either with the fixed type or through a per-row trial of all five.
 */
#include "codec/png/write/row_filter.h"

#include <cstring>
#include <new>

#include "common/checked_math.h"

namespace imgbind::codec::png {

namespace {

// The filtered bytes read as signed values: a small sum predicts a small deflate stream.
uint64_t abs_sum(const uint8_t* row, size_t n) {
  // A byte of 200 stands for -56 and adds 56; 128 adds the most.
  uint64_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += row[i] < 128 ? row[i] : 256u - row[i];
  return sum;
}

}  // namespace

CodecResult<RowFilterer> RowFilterer::create(PngFilter filter, unsigned bpp, size_t row_bytes) {
  RowFilterer out;
  out.filter_ = filter;
  out.row_bytes_ = row_bytes;
  const auto filters = row_filters(bpp);
  if (!filters) return fail(encoding_error(SourceFormat::Png, "unsupported pixel size"));
  out.filters_ = *filters;
  // None and Sub use no bytes of the row above, so they get no zero row.
  const bool needs_prev = filter != PngFilter::None && filter != PngFilter::Sub;
  const auto scratch = checked_mul(row_bytes, 4);
  if (!scratch) return fail(memory_limit_error());
  try {
    if (needs_prev) out.zero_row_.assign(row_bytes, 0);
    if (filter == PngFilter::Adaptive) out.scratch_.resize(*scratch);
  } catch (const std::bad_alloc&) {
    return fail(memory_limit_error());
  } catch (const std::length_error&) {
    return fail(memory_limit_error());
  }
  return out;
}

// Tries every filter on the row and keeps the one with the smallest sum of absolute
// values; ties keep the lower filter type.
uint8_t RowFilterer::adaptive(const uint8_t* cur, const uint8_t* prev, uint8_t* out) {
  const size_t n = row_bytes_;
  // Type 0 leaves the row unchanged, so the row itself is the starting best. A sum of zero cannot
  // be beaten and ends the search.
  uint64_t best_sum = abs_sum(cur, n);
  const uint8_t* best_row = cur;
  uint8_t best_type = 0;
  for (uint8_t type = 1; type < 5 && best_sum != 0; ++type) {
    // Types 1 to 4 each have their own slot of n bytes, so a later trial cannot overwrite the best
    // row so far.
    uint8_t* candidate = scratch_.data() + (type - 1) * n;
    filters_[type](cur, prev, n, candidate);
    const uint64_t sum = abs_sum(candidate, n);
    if (sum < best_sum) {
      best_sum = sum;
      best_row = candidate;
      best_type = type;
    }
  }
  std::memcpy(out, best_row, n);
  return best_type;
}

void RowFilterer::filter(const uint8_t* cur, const uint8_t* prev, uint8_t* out) {
  if (prev == nullptr) prev = zero_row_.data();
  if (filter_ == PngFilter::Adaptive) {
    out[0] = adaptive(cur, prev, out + 1);
  } else {
    out[0] = static_cast<uint8_t>(filter_);
    filters_[static_cast<uint8_t>(filter_)](cur, prev, row_bytes_, out + 1);
  }
}

}  // namespace imgbind::codec::png
