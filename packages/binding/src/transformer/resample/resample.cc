#include "transformer/resample/resample.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

#include "common/worker_pool.h"
#include "transformer/geometry/crop.h"
#include "transformer/pipeline/layout_dispatch.h"
#include "transformer/pipeline/working_image.h"
#include "transformer/resample/kernels.h"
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

// Sums the weighted source rows of one output row into `acc`, a block of columns at a
// time so that the partial sums stay in registers across all taps.
template <class T>
void vertical_pass(const T* row, size_t row_stride, const float* w, uint32_t count, size_t span,
                   float* acc) {
  constexpr size_t kBlock = 16;
  size_t i = 0;
  for (; i + kBlock <= span; i += kBlock) {
    float sum[kBlock];
    for (size_t j = 0; j < kBlock; ++j) sum[j] = w[0] * static_cast<float>(row[i + j]);
    const T* r = row;
    for (uint32_t k = 1; k < count; ++k) {
      r += row_stride;
      for (size_t j = 0; j < kBlock; ++j) sum[j] += w[k] * static_cast<float>(r[i + j]);
    }
    for (size_t j = 0; j < kBlock; ++j) acc[i + j] = sum[j];
  }
  for (; i < span; ++i) {
    float sum = w[0] * static_cast<float>(row[i]);
    for (uint32_t k = 1; k < count; ++k) sum += w[k] * static_cast<float>(row[k * row_stride + i]);
    acc[i] = sum;
  }
}

template <class T, unsigned C>
void horizontal_pass(const float* acc, const AxisTaps<float>& h, uint32_t width, T* out) {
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
      for (unsigned c = 0; c < C; ++c) s[c] = sum[c];
    } else {
      for (unsigned c = 0; c < C; ++c) s[c] = w[0] * p[c];
      for (uint32_t k = 1; k < h.count[x]; ++k) {
        for (unsigned c = 0; c < C; ++c) s[c] += w[k] * p[k * C + c];
      }
    }
    for (unsigned c = 0; c < C; ++c) out[c] = store_sample<T>(s[c]);
  }
}

// Vertical first: each output row needs one float row of the source columns in use,
// never an intermediate image. Output rows are independent, so bands of them run on the
// shared worker pool; every row is computed the same way wherever it runs.
template <class T, unsigned C>
VoidResult<> convolve(const DecodedImage& src, DecodedImage& dst, const AxisTaps<float>& h,
                      const AxisTaps<float>& v) {
  const size_t row_stride = static_cast<size_t>(src.width) * C;
  const size_t span = static_cast<size_t>(h.hi - h.lo) * C;
  // Bands of at least this many samples of output each, so small images stay on one thread.
  constexpr uint64_t kBandSamples = uint64_t{1} << 16;
  const uint64_t out_samples = uint64_t{dst.width} * dst.height * C;
  WorkerPool& pool = WorkerPool::shared();
  const uint64_t bands = std::max<uint64_t>(
      1, std::min<uint64_t>({pool.concurrency(), dst.height, out_samples / kBandSamples}));
  // One accumulator row per band, plus one spare sample for the four-lane loads of
  // three-channel pixels.
  const uint64_t acc_stride = uint64_t{span} + 1;
  IMGBIND_ASSIGN_OR_RETURN(Scratch<float> acc, allocate_scratch<float>(acc_stride * bands));
  const T* in = samples_of<T>(src) + static_cast<size_t>(h.lo) * C;
  T* out = samples_of<T>(dst);
  const uint32_t rows_per_band = static_cast<uint32_t>((dst.height + bands - 1) / bands);
  auto run_band = [&](size_t band) {
    float* row_acc = acc.data() + band * acc_stride;
    row_acc[span] = 0;
    const uint32_t first = static_cast<uint32_t>(band) * rows_per_band;
    const uint32_t last = std::min<uint32_t>(dst.height, first + rows_per_band);
    for (uint32_t r = first; r < last; ++r) {
      const float* w = v.weights.data() + static_cast<size_t>(r) * v.stride;
      vertical_pass<T>(in + v.first[r] * row_stride, row_stride, w, v.count[r], span, row_acc);
      horizontal_pass<T, C>(row_acc, h, dst.width, out + static_cast<size_t>(r) * dst.width * C);
    }
  };
  if (bands == 1) {
    run_band(0);
  } else {
    pool.parallel_for(bands, static_cast<unsigned>(bands), run_band);
  }
  return Unit{};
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
  IMGBIND_ASSIGN_OR_RETURN(const AxisTaps<float> v,
                           float_taps({image.height, 0, static_cast<double>(image.height),
                                       scaled_height, window.y, window.height},
                                      kernel));
  IMGBIND_RETURN_IF_ERROR(dispatch_layout(
      image.layout, [&]<class T, unsigned C>() { return convolve<T, C>(image, out, h, v); }));
  return out;
}

}  // namespace imgbind::transformer
