#include "transformer/resample/resample.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

#include "common/layout_dispatch.h"
#include "transformer/geometry/crop.h"
#include "transformer/image/working_image.h"
#include "transformer/resample/bands.h"
#include "transformer/resample/kernels.h"
#include "transformer/resample/resample_fixed.h"
#include "transformer/resample/taps.h"

namespace imgbind::transformer {

namespace {

template <class T>
T store_sample(float v) {
  if constexpr (std::is_same_v<T, float>) {
    return v;
  } else {
    constexpr float kMax = static_cast<float>(std::numeric_limits<T>::max());
    if (!(v > 0.0f)) return 0;
    if (v >= kMax) return std::numeric_limits<T>::max();
    return static_cast<T>(v + 0.5f);
  }
}

template <class T>
constexpr T opaque_alpha() {
  if constexpr (std::is_same_v<T, float>) {
    return 1.0f;
  } else {
    return std::numeric_limits<T>::max();
  }
}

// Layouts with alpha are filtered premultiplied unless every pixel is opaque, so that the
// colour hidden under transparent pixels never reaches their neighbours; opaque images
// take the straight path and keep their exact results.
template <class T, unsigned C>
bool needs_premultiplying(const DecodedImage& image) {
  if constexpr (C == 2 || C == 4) {
    const T* p = sample_data<T>(image);
    const size_t pixels = static_cast<size_t>(image.width) * image.height;
    for (size_t i = 0; i < pixels; ++i) {
      if (p[i * C + C - 1] != opaque_alpha<T>()) return true;
    }
  }
  return false;
}

// Sample `i` of a row as the filter sees it: a colour premultiplied by the raw alpha of
// its pixel (divided out again after filtering), else as it is.
template <class T, unsigned C, bool kPremultiplied>
float source_value(const T* row, size_t i, size_t channel) {
  const float v = static_cast<float>(row[i]);
  if constexpr (kPremultiplied) {
    if (channel != C - 1) return v * static_cast<float>(row[i - channel + C - 1]);
  }
  return v;
}

// Sums the weighted source rows of one output row into `acc`, a block of columns at a
// time so that the partial sums stay in registers across all taps.
template <class T, unsigned C, bool kPremultiplied>
void vertical_pass(const T* row, size_t row_stride, const float* w, uint32_t count, size_t span,
                   float* acc) {
  constexpr size_t kBlock = 16;  // a whole number of pixels for every layout with alpha
  size_t i = 0;
  for (; i + kBlock <= span; i += kBlock) {
    float sum[kBlock];
    const T* r = row + i;
    for (size_t j = 0; j < kBlock; ++j)
      sum[j] = w[0] * source_value<T, C, kPremultiplied>(r, j, j % C);
    for (uint32_t k = 1; k < count; ++k) {
      r += row_stride;
      for (size_t j = 0; j < kBlock; ++j) {
        sum[j] += w[k] * source_value<T, C, kPremultiplied>(r, j, j % C);
      }
    }
    for (size_t j = 0; j < kBlock; ++j) acc[i + j] = sum[j];
  }
  for (; i < span; ++i) {
    float sum = w[0] * source_value<T, C, kPremultiplied>(row, i, i % C);
    for (uint32_t k = 1; k < count; ++k) {
      sum += w[k] * source_value<T, C, kPremultiplied>(row + k * row_stride, i, i % C);
    }
    acc[i] = sum;
  }
}

// How the sums of a row become samples: all are multiplied by `scale`, and premultiplied
// colours are colour_ratio × sum ÷ alpha sum. Both are powers of two, so exact.
struct RowScales {
  float scale = 1.0f;
  float colour_ratio = 1.0f;
};

template <class T, unsigned C, bool kPremultiplied>
void horizontal_pass(const float* acc, const AxisTaps<float>& h, RowScales scales, uint32_t width,
                     T* out) {
  const float scale = scales.scale;
  for (uint32_t x = 0; x < width; ++x, out += C) {
    const float* p = acc + static_cast<size_t>(h.first[x] - h.lo) * C;
    const float* w = h.weights.data() + static_cast<size_t>(x) * h.stride;
    float s[C];
    if constexpr (C >= 3) {
      // A pixel per four-lane vector; for three channels the fourth lane reads the next
      // pixel (or the spare sample past the row) and is dropped.
      // Even and odd taps go to two sums, so consecutive additions do not wait on each
      // other.
      using F4 = float __attribute__((vector_size(16)));
      F4 v;
      F4 even;
      F4 odd = {0, 0, 0, 0};
      std::memcpy(&v, p, sizeof v);
      even = w[0] * v;
      const uint32_t count = h.count[x];
      uint32_t k = 1;
      for (; k + 1 < count; k += 2) {
        std::memcpy(&v, p + k * C, sizeof v);
        odd += w[k] * v;
        std::memcpy(&v, p + (k + 1) * C, sizeof v);
        even += w[k + 1] * v;
      }
      if (k < count) {
        std::memcpy(&v, p + k * C, sizeof v);
        odd += w[k] * v;
      }
      const F4 sum = even + odd;
      for (unsigned c = 0; c < C; ++c) s[c] = sum[c] * scale;
    } else {
      for (unsigned c = 0; c < C; ++c) s[c] = w[0] * p[c];
      for (uint32_t k = 1; k < h.count[x]; ++k) {
        for (unsigned c = 0; c < C; ++c) s[c] += w[k] * p[k * C + c];
      }
      for (unsigned c = 0; c < C; ++c) s[c] *= scale;
    }
    if constexpr (kPremultiplied) {
      // Where the filtered alpha vanishes (or rings below zero) no colour is left.
      const float a = s[C - 1];
      const float ratio = scales.colour_ratio / a;
      for (unsigned c = 0; c + 1 < C; ++c) s[c] = a > 0.0f ? s[c] * ratio : 0.0f;
    }
    for (unsigned c = 0; c < C; ++c) out[c] = store_sample<T>(s[c]);
  }
}

template <unsigned C>
Bands output_bands(const DecodedImage& dst) {
  return plan_bands(dst.height, uint64_t{dst.width} * C);
}

// Vertical first: each output row needs one float row of the source columns in use,
// never an intermediate image. Output rows are independent, so bands of them run on the
// shared worker pool; every row is computed the same way wherever it runs.
// `vertical(band, r, acc)` fills the row of sums for output row r.
template <class T, unsigned C, bool kPremultiplied, class Vertical>
VoidResult<> convolve(DecodedImage& dst, const AxisTaps<float>& h, const Bands& bands,
                      RowScales scales, Vertical vertical) {
  const size_t span = static_cast<size_t>(h.hi - h.lo) * C;
  // One accumulator row per band, plus one spare sample for the four-lane loads of
  // three-channel pixels.
  const uint64_t acc_stride = uint64_t{span} + 1;
  IMGBIND_ASSIGN_OR_RETURN(Scratch<float> acc, allocate_scratch<float>(acc_stride, bands.count));
  T* out = sample_data<T>(dst);
  run_bands(bands, dst.height, [&](size_t band, uint32_t first, uint32_t end) {
    float* row_acc = acc.data() + band * acc_stride;
    row_acc[span] = 0;
    for (uint32_t r = first; r < end; ++r) {
      vertical(band, r, row_acc);
      horizontal_pass<T, C, kPremultiplied>(row_acc, h, scales, dst.width,
                                            out + static_cast<size_t>(r) * dst.width * C);
    }
  });
  return Unit{};
}

// Source row y from the first column in use.
template <class T, unsigned C>
const T* source_row(const DecodedImage& src, const AxisTaps<float>& h, uint32_t y) {
  return sample_data<T>(src) + (static_cast<size_t>(y) * src.width + h.lo) * C;
}

template <class T, unsigned C, bool kPremultiplied>
VoidResult<> convolve_float(const DecodedImage& src, DecodedImage& dst, const AxisTaps<float>& h,
                            const AxisTaps<float>& v) {
  const size_t row_stride = static_cast<size_t>(src.width) * C;
  const size_t span = static_cast<size_t>(h.hi - h.lo) * C;
  return convolve<T, C, kPremultiplied>(
      dst, h, output_bands<C>(dst), RowScales{}, [&](size_t, uint32_t r, float* acc) {
        vertical_pass<T, C, kPremultiplied>(source_row<T, C>(src, h, v.first[r]), row_stride,
                                            v.weights.data() + static_cast<size_t>(r) * v.stride,
                                            v.count[r], span, acc);
      });
}

// Opaque 8-bit images: exact integer sums down the columns (the bulk of the work), then
// the float horizontal pass.
template <unsigned C>
VoidResult<> convolve_fixed(const DecodedImage& src, DecodedImage& dst, const AxisTaps<float>& h,
                            const AxisTaps<int32_t>& v) {
  const size_t span = static_cast<size_t>(h.hi - h.lo) * C;
  const Bands bands = output_bands<C>(dst);
  IMGBIND_ASSIGN_OR_RETURN(Scratch<const uint8_t*> pointers,
                           allocate_scratch<const uint8_t*>(v.stride, bands.count));
  const RowScales scales{1.0f / (1 << kFixedBits), 1.0f};
  return convolve<uint8_t, C, false>(
      dst, h, bands, scales, [&](size_t band, uint32_t r, float* acc) {
        const uint8_t** rows = pointers.data() + band * v.stride;
        for (uint32_t k = 0; k < v.count[r]; ++k) {
          rows[k] = source_row<uint8_t, C>(src, h, v.first[r] + k);
        }
        resample_detail::sum_rows_fixed(rows, v.weights.data() + size_t{r} * v.stride, v.count[r],
                                        span, acc);
      });
}

// 8-bit images with transparency: each band keeps the source rows its output rows need
// as premultiplied 16-bit values, in a ring of one row per tap, so that every row is
// premultiplied once per band rather than once per tap.
template <unsigned C>
VoidResult<> convolve_fixed_premultiplied(const DecodedImage& src, DecodedImage& dst,
                                          const AxisTaps<float>& h, const AxisTaps<int32_t>& v,
                                          const Bands& bands) {
  const size_t span = static_cast<size_t>(h.hi - h.lo) * C;
  const uint64_t slots = uint64_t{v.stride} * bands.count;
  IMGBIND_ASSIGN_OR_RETURN(Scratch<int16_t> ring, allocate_scratch<int16_t>(slots, span));
  IMGBIND_ASSIGN_OR_RETURN(Scratch<uint32_t> held, allocate_scratch<uint32_t>(slots));
  std::fill(held.begin(), held.end(), std::numeric_limits<uint32_t>::max());
  IMGBIND_ASSIGN_OR_RETURN(Scratch<const int16_t*> pointers,
                           allocate_scratch<const int16_t*>(slots));
  RowScales scales{1.0f / (1 << (kFixedBits + resample_detail::kAlphaShift)),
                   resample_detail::kColourRatio};
  return convolve<uint8_t, C, true>(
      dst, h, bands, scales, [&](size_t band, uint32_t r, float* acc) {
        const size_t base = band * v.stride;
        for (uint32_t k = 0; k < v.count[r]; ++k) {
          const uint32_t y = v.first[r] + k;
          const size_t slot = base + y % v.stride;
          int16_t* row = ring.data() + slot * span;
          if (held[slot] != y) {
            resample_detail::premultiply_row<C>(source_row<uint8_t, C>(src, h, y), span / C, row);
            held[slot] = y;
          }
          pointers[base + k] = row;
        }
        resample_detail::sum_rows_fixed(
            pointers.data() + base, v.weights.data() + size_t{r} * v.stride, v.count[r], span, acc);
      });
}

// 8-bit layouts in fixed point when the weights allow it (and, with transparency, when
// the rings of 16-bit rows take no more memory than the source); returns false
// otherwise.
template <unsigned C>
Result<bool> try_fixed(const DecodedImage& src, DecodedImage& dst, const AxisTaps<float>& h,
                       const AxisMapping& vertical, const Kernel& kernel, bool premultiplied) {
  IMGBIND_ASSIGN_OR_RETURN(const AxisTaps<int32_t> v, fixed_taps(vertical, kernel));
  if (!premultiplied) {
    if (!resample_detail::fixed_weights_fit(v, 255)) return false;
    IMGBIND_RETURN_IF_ERROR(convolve_fixed<C>(src, dst, h, v));
    return true;
  }
  if constexpr (C == 2 || C == 4) {
    const Bands bands = output_bands<C>(dst);
    if (uint64_t{v.stride} * bands.count * 2 <= src.height &&
        resample_detail::fixed_weights_fit(v, resample_detail::kLargestPremultiplied)) {
      IMGBIND_RETURN_IF_ERROR(convolve_fixed_premultiplied<C>(src, dst, h, v, bands));
      return true;
    }
  }
  return false;
}

template <class T, unsigned C>
VoidResult<> resample_layout(const DecodedImage& src, DecodedImage& dst, const AxisTaps<float>& h,
                             const AxisMapping& vertical, const Kernel& kernel) {
  // Nearest copies single pixels and mixes nothing, so it keeps them as they are.
  const bool premultiplied = kernel.weight && needs_premultiplying<T, C>(src);
  if constexpr (std::is_same_v<T, uint8_t>) {
    IMGBIND_ASSIGN_OR_RETURN(const bool done,
                             try_fixed<C>(src, dst, h, vertical, kernel, premultiplied));
    if (done) return Unit{};
  }
  IMGBIND_ASSIGN_OR_RETURN(const AxisTaps<float> v, float_taps(vertical, kernel));
  if (premultiplied) return convolve_float<T, C, true>(src, dst, h, v);
  return convolve_float<T, C, false>(src, dst, h, v);
}

}  // namespace

Result<DecodedImage> resample_image(const DecodedImage& image, uint32_t scaled_width,
                                    uint32_t scaled_height, const CropArgs& window,
                                    ResizeFilterType filter) {
  if (scaled_width == image.width && scaled_height == image.height) {
    return crop_image(image, window);
  }
  const bool empty = image.width == 0 || image.height == 0;
  IMGBIND_ASSIGN_OR_RETURN(DecodedImage out,
                           allocate_working_image(image.layout, window.width, window.height,
                                                  phase_allowance(image), empty));
  if (empty || window.width == 0 || window.height == 0) return out;

  const Kernel kernel = resize_kernel(filter);
  IMGBIND_ASSIGN_OR_RETURN(const AxisTaps<float> h,
                           float_taps({image.width, 0, static_cast<double>(image.width),
                                       scaled_width, window.x, window.width},
                                      kernel));
  const AxisMapping vertical{image.height,  0,        static_cast<double>(image.height),
                             scaled_height, window.y, window.height};
  IMGBIND_RETURN_IF_ERROR(dispatch_layout(image.layout, [&]<class T, unsigned C>() {
    return resample_layout<T, C>(image, out, h, vertical, kernel);
  }));
  return out;
}

}  // namespace imgbind::transformer
