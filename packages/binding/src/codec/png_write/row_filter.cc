/*
 * Applies PNG's row filters, which replace each byte by its difference, modulo 256, from a
 * prediction made out of neighbouring bytes. RowFilterer::create picks function pointers
 * instantiated for the pixel distance and allocates the helper rows the filter needs; filter()
 * then handles one row per call, with the type byte in front. The predictions read unfiltered
 * bytes, so the caller must keep the previous source row alive and unchanged until the next call
 * returns.
 */
#include "codec/png_write/row_filter.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "common/checked_math.h"

namespace imgbind::codec::png {

namespace {

void filter_none(const uint8_t* cur, const uint8_t*, size_t n, uint8_t* out) {
  std::memcpy(out, cur, n);
}

void filter_up(const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* out) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(cur[i] - prev[i]);
}

template <unsigned B>
void filter_sub(const uint8_t* cur, const uint8_t*, size_t n, uint8_t* out) {
  // The first pixel has no left neighbour, which PNG counts as 0, so its bytes are copied. The
  // minimum guards rows shorter than one pixel.
  const size_t head = n < B ? n : B;
  for (size_t i = 0; i < head; ++i) out[i] = cur[i];
  for (size_t i = B; i < n; ++i) out[i] = static_cast<uint8_t>(cur[i] - cur[i - B]);
}

template <unsigned B>
void filter_average(const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* out) {
  const size_t head = n < B ? n : B;
  for (size_t i = 0; i < head; ++i) out[i] = static_cast<uint8_t>(cur[i] - (prev[i] >> 1));
  for (size_t i = B; i < n; ++i) {
    // The sum is formed as int and keeps its ninth bit: 200 and 100 average to 150, where a byte
    // sum would wrap.
    out[i] = static_cast<uint8_t>(cur[i] - ((cur[i - B] + prev[i]) >> 1));
  }
}

// Written without branches on the data so the loop vectorises.
inline uint8_t paeth_predict(int a, int b, int c) {
  // a is left, b above and c above left. The distances are those of a + b - c from each,
  // simplified. For 10, 20 and 12 they are 8, 2 and 6, so b is chosen; ties prefer a, then b.
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  const int b_or_c = pb <= pc ? b : c;
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : b_or_c);
}

template <unsigned B>
void filter_paeth(const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* out) {
  const size_t head = n < B ? n : B;
  // With left and above-left both 0, the Paeth prediction comes out as the byte above.
  for (size_t i = 0; i < head; ++i) out[i] = static_cast<uint8_t>(cur[i] - prev[i]);
  for (size_t i = B; i < n; ++i) {
    out[i] = static_cast<uint8_t>(cur[i] - paeth_predict(cur[i - B], prev[i], prev[i - B]));
  }
}

// The filtered bytes read as signed values: a small sum predicts a small deflate stream.
uint64_t abs_sum(const uint8_t* row, size_t n) {
  uint64_t sum = 0;
  // A byte of 255 stands for -1 and adds 1; 128 adds 128.
  for (size_t i = 0; i < n; ++i) sum += row[i] < 128 ? row[i] : 256u - row[i];
  return sum;
}

// Tries every filter on the row and keeps the one with the smallest sum of absolute
// values; ties keep the lower filter type.
template <unsigned B>
uint8_t filter_adaptive(const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* scratch,
                        uint8_t* out) {
  static constexpr RowFilterer::FilterFn kCandidates[] = {filter_sub<B>, filter_up,
                                                          filter_average<B>, filter_paeth<B>};
  // The unfiltered row is the baseline, so type 0 needs no scratch copy. A sum of 0 can't be
  // beaten and ends the loop early.
  uint64_t best_sum = abs_sum(cur, n);
  const uint8_t* best_row = cur;
  uint8_t best_type = 0;
  for (uint8_t k = 0; k < 4 && best_sum != 0; ++k) {
    // Each candidate has its own n bytes, hence the 4 × row_bytes scratch, so a later one can't
    // overwrite the best so far.
    uint8_t* candidate = scratch + k * n;
    kCandidates[k](cur, prev, n, candidate);
    const uint64_t sum = abs_sum(candidate, n);
    if (sum < best_sum) {
      best_sum = sum;
      best_row = candidate;
      // The table starts at Sub, which is type 1.
      best_type = static_cast<uint8_t>(k + 1);
    }
  }
  std::memcpy(out, best_row, n);
  return best_type;
}

template <unsigned B>
RowFilterer::FilterFn fixed_for(PngFilter filter) {
  switch (filter) {
    case PngFilter::Sub:
      return filter_sub<B>;
    case PngFilter::Up:
      return filter_up;
    case PngFilter::Average:
      return filter_average<B>;
    case PngFilter::Paeth:
      return filter_paeth<B>;
    // Adaptive lands here as well, but filter() then calls the adaptive pointer instead of this
    // one.
    default:
      return filter_none;
  }
}

template <unsigned B>
void select_for(PngFilter filter, RowFilterer::FilterFn& fixed, RowFilterer::AdaptiveFn& adaptive) {
  fixed = fixed_for<B>(filter);
  adaptive = filter_adaptive<B>;
}

bool select(PngFilter filter, unsigned bpp, RowFilterer::FilterFn& fixed,
            RowFilterer::AdaptiveFn& adaptive) {
  // One to four channels of one or two bytes give just these distances; 5 and 7 can't occur.
  switch (bpp) {
    case 1:
      select_for<1>(filter, fixed, adaptive);
      return true;
    case 2:
      select_for<2>(filter, fixed, adaptive);
      return true;
    case 3:
      select_for<3>(filter, fixed, adaptive);
      return true;
    case 4:
      select_for<4>(filter, fixed, adaptive);
      return true;
    case 6:
      select_for<6>(filter, fixed, adaptive);
      return true;
    case 8:
      select_for<8>(filter, fixed, adaptive);
      return true;
    default:
      return false;
  }
}

}  // namespace

CodecResult<RowFilterer> RowFilterer::create(PngFilter filter, unsigned bpp, size_t row_bytes) {
  RowFilterer out;
  out.filter_ = filter;
  out.row_bytes_ = row_bytes;
  if (!select(filter, bpp, out.fixed_, out.adaptive_)) {
    return fail(encoding_error(SourceFormat::Png, "unsupported pixel size"));
  }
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

void RowFilterer::filter(const uint8_t* cur, const uint8_t* prev, uint8_t* out) {
  // The row above the first counts as zeros. For None and Sub zero_row_ is empty, which is fine
  // because those filters ignore `prev`.
  if (prev == nullptr) prev = zero_row_.data();
  if (filter_ == PngFilter::Adaptive) {
    out[0] = adaptive_(cur, prev, row_bytes_, scratch_.data(), out + 1);
  } else {
    out[0] = static_cast<uint8_t>(filter_);
    fixed_(cur, prev, row_bytes_, out + 1);
  }
}

}  // namespace imgbind::codec::png
