#include "codec/png/unfilter.h"

#include <cstring>

#include "codec/png/paeth.h"
#include "codec/png/pixel_distance.h"

namespace imgbind::codec::png {

namespace {

enum : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// Rows are whole pixels: `n` is a multiple of S whenever S > 1. The left pixel is kept in
// locals, one independent chain per byte of the pixel, rather than reloaded from the row
// just written.
template <unsigned S>
void sub(uint8_t* __restrict row, size_t n) {
  uint8_t a[S] = {};
  for (size_t i = 0; i < n; i += S) {
    for (unsigned k = 0; k < S; ++k) a[k] = row[i + k] = uint8_t(row[i + k] + a[k]);
  }
}

void up(uint8_t* __restrict row, const uint8_t* __restrict prev, size_t n) {
  for (size_t i = 0; i < n; ++i) row[i] = uint8_t(row[i] + prev[i]);
}

template <unsigned S>
void average_first(uint8_t* __restrict row, size_t n) {
  uint8_t a[S] = {};
  for (size_t i = 0; i < n; i += S) {
    for (unsigned k = 0; k < S; ++k) a[k] = row[i + k] = uint8_t(row[i + k] + (a[k] >> 1));
  }
}

template <unsigned S>
void average(uint8_t* __restrict row, const uint8_t* __restrict prev, size_t n) {
  uint8_t a[S] = {};
  for (size_t i = 0; i < n; i += S) {
    for (unsigned k = 0; k < S; ++k) {
      a[k] = row[i + k] = uint8_t(row[i + k] + ((a[k] + prev[i + k]) >> 1));
    }
  }
}

template <unsigned S>
void paeth(uint8_t* __restrict row, const uint8_t* __restrict prev, size_t n) {
  uint8_t a[S] = {}, c[S] = {};
  for (size_t i = 0; i < n; i += S) {
    for (unsigned k = 0; k < S; ++k) {
      const uint8_t b = prev[i + k];
      a[k] = row[i + k] = uint8_t(row[i + k] + paeth_predictor(a[k], b, c[k]));
      c[k] = b;
    }
  }
}

#if defined(__GNUC__) && !defined(IMGBIND_PNG_SCALAR)
// Three- and four-byte pixels, the common RGB and RGBA cases, go through Average and
// Paeth one pixel per step in 16-bit vector lanes (SSE2 or NEON as the target has it).
// Other compilers and strides use the scalar loops above (as does a build with
// IMGBIND_PNG_SCALAR defined).
#define IMGBIND_PNG_PIXEL_LANES 1

typedef int16_t Lanes __attribute__((vector_size(16)));
typedef uint8_t LaneBytes __attribute__((vector_size(8)));

template <unsigned W>
inline Lanes load_pixel(const uint8_t* p) {
  LaneBytes v = {};
  std::memcpy(&v, p, W);
  return __builtin_convertvector(v, Lanes);
}

template <unsigned W>
inline void store_pixel(uint8_t* p, Lanes v) {
  const LaneBytes bytes = __builtin_convertvector(v & 0xFF, LaneBytes);
  // Through a general register: a part copied straight out of a vector goes byte by byte.
  uint64_t word;
  std::memcpy(&word, &bytes, 8);
  std::memcpy(p, &word, W);
}

inline Lanes lane_abs(Lanes x) {
  const Lanes sign = x >> 15;
  return (x ^ sign) - sign;
}

inline Lanes lane_select(Lanes take_second, Lanes first, Lanes second) {
  return (first & ~take_second) | (second & take_second);
}

struct AveragePredictor {
  Lanes operator()(Lanes a, Lanes b, Lanes) const { return (a + b) >> 1; }
};

struct PaethPredictor {
  Lanes operator()(Lanes a, Lanes b, Lanes c) const {
    const Lanes pa = lane_abs(b - c);
    const Lanes pb = lane_abs(a - c);
    const Lanes pc = lane_abs(a + b - c - c);
    const Lanes b_nearer = pb < pa;
    const Lanes nearest = lane_select(b_nearer, a, b);
    const Lanes c_nearer = pc < lane_select(b_nearer, pa, pb);
    return lane_select(c_nearer, nearest, c);
  }
};

// A three-byte pixel is read as a 32-bit word (the fourth byte, the next pixel's, is
// ignored) and written as three bytes, so no read overlaps the previous write; the last
// pixel, which has no byte behind it, is read alone.
template <unsigned S, class Predict>
void unfilter_lanes(uint8_t* __restrict row, const uint8_t* __restrict prev, size_t n,
                    Predict predict) {
  constexpr unsigned W = S == 3 ? 4 : S;
  Lanes a = {}, c = {};
  size_t i = 0;
  for (; i + W <= n; i += S) {
    const Lanes b = load_pixel<W>(prev + i);
    a = (load_pixel<W>(row + i) + predict(a, b, c)) & 0xFF;
    store_pixel<S>(row + i, a);
    c = b;
  }
  for (; i < n; i += S) {
    const Lanes b = load_pixel<S>(prev + i);
    a = (load_pixel<S>(row + i) + predict(a, b, c)) & 0xFF;
    store_pixel<S>(row + i, a);
    c = b;
  }
}
#endif

template <unsigned S>
void average_rows(uint8_t* row, const uint8_t* prev, size_t n) {
#ifdef IMGBIND_PNG_PIXEL_LANES
  if constexpr (S == 3 || S == 4) return unfilter_lanes<S>(row, prev, n, AveragePredictor{});
#endif
  average<S>(row, prev, n);
}

template <unsigned S>
void paeth_rows(uint8_t* row, const uint8_t* prev, size_t n) {
#ifdef IMGBIND_PNG_PIXEL_LANES
  if constexpr (S == 3 || S == 4) return unfilter_lanes<S>(row, prev, n, PaethPredictor{});
#endif
  paeth<S>(row, prev, n);
}

template <unsigned S>
bool unfilter(uint8_t filter, uint8_t* row, const uint8_t* prev, size_t n) {
  // Against the zero row above the first one, Up is None and Paeth is Sub.
  switch (filter) {
    case kNone:
      return true;
    case kSub:
      sub<S>(row, n);
      return true;
    case kUp:
      if (prev) up(row, prev, n);
      return true;
    case kAverage:
      prev ? average_rows<S>(row, prev, n) : average_first<S>(row, n);
      return true;
    case kPaeth:
      prev ? paeth_rows<S>(row, prev, n) : sub<S>(row, n);
      return true;
    default:
      return false;
  }
}

}  // namespace

bool unfilter_row(uint8_t filter, uint8_t* row, const uint8_t* prev, size_t length,
                  unsigned stride) {
  bool done = false;
  for_pixel_distance(stride, [&]<unsigned S>() { done = unfilter<S>(filter, row, prev, length); });
  return done;
}

}  // namespace imgbind::codec::png
