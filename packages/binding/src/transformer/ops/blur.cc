#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "common/worker_pool.h"
#include "transformer/ops/blur_lanes.h"
#include "transformer/ops/layout.h"
#include "transformer/ops/operations.h"
#include "transformer/ops/sample_math.h"

namespace imgbind::transformer {

namespace {

// The vertical pass runs a strip of rows at a time, so the float intermediate stays near
// this size instead of growing to 16 bytes per pixel of the whole image.
constexpr uint64_t kStripBytes = uint64_t{4} << 20;

// Up to here every position, centre and offset of a window is an exact float, so two
// windows with the same extent relative to their position have the same weights.
constexpr int64_t kExactLimit = int64_t{1} << 23;

struct Gaussian {
  float norm;   // 1 / (σ × √(2π))
  float denom;  // 2σ²

  explicit Gaussian(float sigma)
      : norm(1.0f / (sigma * 2.5066283f)), denom((sigma * sigma) * 2.0f) {}
  float operator()(float x) const { return norm * std::exp(-(x * x) / denom); }
};

// Taps [left, right) of output position `at`.
struct Extent {
  uint32_t at;
  int64_t left;
  int64_t right;
};

// The windows of one line of n samples and the normalised weights of the current one.
class Windows {
 public:
  Windows(float sigma, uint32_t n) : sigma_(sigma), n_(n), gaussian_(sigma) {}

  Extent extent(uint32_t i) const {
    const float m = centre_of(i);
    const float s = sigma_ + sigma_;
    const int64_t left =
        std::clamp<int64_t>(saturate_to_i64(std::floor(m - s)), 0, int64_t{n_} - 1);
    const int64_t right =
        std::clamp<int64_t>(saturate_to_i64(std::ceil(m + s)), left + 1, int64_t{n_});
    return {i, left, right};
  }

  // Whether `b` has the weights of `a`, shifted.
  static bool same_weights(const Extent& a, const Extent& b) {
    return a.right <= kExactLimit && b.right <= kExactLimit && a.at - a.left == b.at - b.left &&
           a.right - a.at == b.right - b.at;
  }

  // Computes the weights of `e`; false when they do not fit in memory.
  bool fill(const Extent& e) {
    const auto count = static_cast<size_t>(e.right - e.left);
    try {
      weights_.resize(count);
    } catch (const std::exception&) {
      return false;
    }
    const float centre = centre_of(e.at) - 0.5f;
    float sum = 0.0f;
    for (size_t k = 0; k < count; ++k) {
      weights_[k] = gaussian_(static_cast<float>(static_cast<uint64_t>(e.left) + k) - centre);
      sum = sum + weights_[k];
    }
    for (float& w : weights_) w = w / sum;
    return true;
  }

  const std::vector<float>& weights() const { return weights_; }

 private:
  static float centre_of(uint32_t i) { return static_cast<float>(i) + 0.5f; }

  float sigma_;
  uint32_t n_;
  Gaussian gaussian_;
  std::vector<float> weights_;
};

template <class L>
typename L::Sample finish(float v) {
  if constexpr (L::kFloat) {
    return clamp_unit(v);
  } else {
    return clamp_round<typename L::Sample>(v);
  }
}

// The scalar forms make the reference; the fast one must give the same bits.
template <class L, bool kFast>
void finish_all(const float* sums, size_t n, typename L::Sample* dst) {
  if constexpr (kFast && !L::kFloat) {
    clamp_round_all(sums, n, dst);
  } else {
    for (size_t i = 0; i < n; ++i) dst[i] = finish<L>(sums[i]);
  }
}

template <bool kFast, class Src>
void line_sums(const Src* first, size_t stride, std::span<const float> weights, size_t len,
               float* out) {
  if constexpr (kFast) {
    weighted_sums(first, stride, weights, len, out);
  } else {
    weighted_sums_scalar(first, stride, weights, len, out);
  }
}

// The ends of the runs of columns whose windows share their weights, in order: at most
// one per column, so never larger than a row of the intermediate.
std::optional<std::vector<uint32_t>> column_runs(const Windows& horizontal, uint32_t width) {
  std::vector<uint32_t> ends;
  try {
    for (uint32_t x = 0; x < width;) {
      const Extent first = horizontal.extent(x);
      uint32_t end = x + 1;
      while (end < width && Windows::same_weights(first, horizontal.extent(end))) ++end;
      ends.push_back(end);
      x = end;
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return ends;
}

template <class L>
struct BlurJob {
  const typename L::Sample* in;
  typename L::Sample* out;
  uint32_t width;
  uint32_t height;
  float sigma;
  uint64_t rows_per_strip;
  const std::vector<uint32_t>* run_ends;
};

// Output rows [y_begin, y_end), a strip of rows at a time in `strip`; false when a weight
// table does not fit in memory.
template <class L, bool kFast>
bool blur_rows(const BlurJob<L>& job, uint32_t y_begin, uint32_t y_end, float* strip) {
  constexpr unsigned N = L::kChannels;
  // Horizontal sums go through this much at a time, so they stay in the first cache level.
  constexpr size_t kChunk = 256;
  const size_t row_len = size_t{job.width} * N;
  Windows vertical(job.sigma, job.height);
  Windows horizontal(job.sigma, job.width);
  float sums[kChunk];
  for (uint64_t y0 = y_begin; y0 < y_end; y0 += job.rows_per_strip) {
    const auto rows = static_cast<uint32_t>(std::min<uint64_t>(job.rows_per_strip, y_end - y0));
    for (uint32_t r = 0; r < rows; ++r) {
      const Extent e = vertical.extent(static_cast<uint32_t>(y0 + r));
      if (!vertical.fill(e)) return false;
      line_sums<kFast>(job.in + static_cast<size_t>(e.left) * row_len, row_len, vertical.weights(),
                       row_len, strip + size_t{r} * row_len);
    }
    // A run of columns is one weight table for every row of the strip.
    uint32_t x = 0;
    for (const uint32_t end : *job.run_ends) {
      const Extent first = horizontal.extent(x);
      if (!horizontal.fill(first)) return false;
      const size_t len = size_t{end - x} * N;
      for (uint32_t r = 0; r < rows; ++r) {
        const float* src = strip + size_t{r} * row_len + static_cast<size_t>(first.left) * N;
        typename L::Sample* dst = job.out + (y0 + r) * row_len + size_t{x} * N;
        for (size_t s = 0; s < len; s += kChunk) {
          const size_t n = std::min(kChunk, len - s);
          line_sums<kFast>(src + s, N, horizontal.weights(), n, sums);
          finish_all<L, kFast>(sums, n, dst + s);
        }
      }
      x = end;
    }
  }
  return true;
}

// Bands of output rows run on the shared worker pool, each with its own strip and weight
// tables; every sample is computed the same way wherever it runs.
template <class L, bool kFast>
Result<Unit> blur_samples(const DecodedImage& image, std::span<const typename L::Sample> in,
                          float sigma, SampleVec<typename L::Sample>& out) {
  // Bands of at least this many output samples, so small images stay on one thread.
  constexpr uint64_t kBandSamples = uint64_t{1} << 16;
  const uint32_t height = image.height;
  const uint64_t row_bytes = uint64_t{image.width} * L::kChannels * sizeof(float);
  WorkerPool& pool = WorkerPool::shared();
  const uint64_t wanted =
      kFast ? std::max<uint64_t>(
                  1, std::min<uint64_t>({pool.concurrency(), height, in.size() / kBandSamples}))
            : 1;
  const uint64_t rows_per_band = (height + wanted - 1) / wanted;
  const uint64_t bands = (height + rows_per_band - 1) / rows_per_band;
  // The strips of all bands together stay near kStripBytes.
  const uint64_t rows_per_strip =
      std::clamp<uint64_t>(kStripBytes / bands / row_bytes, 1, rows_per_band);
  const uint64_t strip_len = rows_per_strip * uint64_t{image.width} * L::kChannels;
  IMGBIND_ASSIGN_OR_RETURN(SampleVec<float> strips,
                           allocate_samples<float>(strip_len * bands, false));
  auto runs = column_runs(Windows(sigma, image.width), image.width);
  if (!runs) return fail(out_of_memory_error());

  const BlurJob<L> job{in.data(), out.data(), image.width, height, sigma, rows_per_strip, &*runs};
  std::atomic<bool> failed{false};
  auto run_band = [&](size_t band) {
    const auto first = static_cast<uint32_t>(band * rows_per_band);
    const auto last = static_cast<uint32_t>(std::min<uint64_t>(height, first + rows_per_band));
    if (!blur_rows<L, kFast>(job, first, last, strips.data() + band * strip_len)) {
      failed.store(true);
    }
  };
  if (bands == 1) {
    run_band(0);
  } else {
    pool.parallel_for(bands, static_cast<unsigned>(bands), run_band);
  }
  if (failed.load()) return fail(out_of_memory_error());
  return Unit{};
}

template <bool kFast>
Result<DecodedImage> blur_image_with(const DecodedImage& image, float sigma) {
  const float effective = sigma <= 0.0f ? 1.0f : sigma;  // NaN stays NaN
  DecodedImage result;
  result.layout = image.layout;
  result.width = image.width;
  result.height = image.height;
  auto done = visit_layout(image, [&](auto layout, auto samples) -> Result<Unit> {
    using L = decltype(layout);
    using T = typename L::Sample;
    IMGBIND_ASSIGN_OR_RETURN(SampleVec<T> out, allocate_samples<T>(samples.size(), false));
    if (!samples.empty()) {
      IMGBIND_RETURN_IF_ERROR((blur_samples<L, kFast>(image, samples, effective, out)));
    }
    result.samples = std::move(out);
    return Unit{};
  });
  if (!done.ok()) return done.take_failure();
  return result;
}

}  // namespace

Result<DecodedImage> blur_image(const DecodedImage& image, float sigma) {
  return blur_image_with<true>(image, sigma);
}

namespace detail {

Result<DecodedImage> blur_image_reference(const DecodedImage& image, float sigma) {
  return blur_image_with<false>(image, sigma);
}

}  // namespace detail

Result<Unit> blur(DecodedImage& image, float sigma) {
  IMGBIND_ASSIGN_OR_RETURN(DecodedImage blurred, blur_image(image, sigma));
  image = std::move(blurred);
  return Unit{};
}

}  // namespace imgbind::transformer
