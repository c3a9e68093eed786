#include <algorithm>
#include <cmath>
#include <vector>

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

// acc[s] = 0 + Σ_k src_k[s] × w_k in ascending k: every output sample sums its own taps in
// order, while the loop runs along the samples.
template <class Src>
void accumulate(const Src* first, size_t stride, const std::vector<float>& weights, size_t len,
                float* acc) {
  std::fill(acc, acc + len, 0.0f);
  for (size_t k = 0; k < weights.size(); ++k) {
    const Src* src = first + k * stride;
    const float w = weights[k];
    for (size_t s = 0; s < len; ++s) acc[s] = acc[s] + static_cast<float>(src[s]) * w;
  }
}

template <class L>
Result<Unit> blur_samples(const DecodedImage& image, std::span<const typename L::Sample> in,
                          float sigma, SampleVec<typename L::Sample>& out) {
  constexpr unsigned N = L::kChannels;
  const uint32_t width = image.width;
  const uint32_t height = image.height;
  const size_t row_len = size_t{width} * N;
  const uint64_t rows_per_strip =
      std::clamp<uint64_t>(kStripBytes / (row_len * sizeof(float)), 1, height);
  IMGBIND_ASSIGN_OR_RETURN(SampleVec<float> strip,
                           allocate_samples<float>(rows_per_strip * row_len, false));
  IMGBIND_ASSIGN_OR_RETURN(SampleVec<float> acc, allocate_samples<float>(row_len, false));
  Windows vertical(sigma, height);
  Windows horizontal(sigma, width);

  for (uint32_t y0 = 0; y0 < height; y0 += static_cast<uint32_t>(rows_per_strip)) {
    const auto rows = static_cast<uint32_t>(std::min<uint64_t>(rows_per_strip, height - y0));
    for (uint32_t r = 0; r < rows; ++r) {
      const Extent e = vertical.extent(y0 + r);
      if (!vertical.fill(e)) return fail(out_of_memory_error());
      accumulate(in.data() + static_cast<size_t>(e.left) * row_len, row_len, vertical.weights(),
                 row_len, strip.data() + size_t{r} * row_len);
    }
    // Columns whose windows share their weights are one run, done for every row at once.
    for (uint32_t x = 0; x < width;) {
      const Extent first = horizontal.extent(x);
      if (!horizontal.fill(first)) return fail(out_of_memory_error());
      uint32_t end = x + 1;
      while (end < width && Windows::same_weights(first, horizontal.extent(end))) ++end;
      const size_t len = size_t{end - x} * N;
      for (uint32_t r = 0; r < rows; ++r) {
        const float* line = strip.data() + size_t{r} * row_len;
        accumulate(line + static_cast<size_t>(first.left) * N, N, horizontal.weights(), len,
                   acc.data());
        typename L::Sample* dst = out.data() + (size_t{y0} + r) * row_len + size_t{x} * N;
        for (size_t s = 0; s < len; ++s) dst[s] = finish<L>(acc[s]);
      }
      x = end;
    }
  }
  return Unit{};
}

}  // namespace

Result<DecodedImage> blur_image(const DecodedImage& image, float sigma) {
  const float effective = sigma <= 0.0f ? 1.0f : sigma;  // NaN stays NaN
  DecodedImage result;
  result.layout = image.layout;
  result.width = image.width;
  result.height = image.height;
  auto done = visit_layout(image, [&](auto layout, auto samples) -> Result<Unit> {
    using L = decltype(layout);
    using T = typename L::Sample;
    IMGBIND_ASSIGN_OR_RETURN(SampleVec<T> out, allocate_samples<T>(samples.size(), false));
    if (!samples.empty()) IMGBIND_RETURN_IF_ERROR(blur_samples<L>(image, samples, effective, out));
    result.samples = std::move(out);
    return Unit{};
  });
  if (!done.ok()) return done.take_failure();
  return result;
}

Result<Unit> blur(DecodedImage& image, float sigma) {
  IMGBIND_ASSIGN_OR_RETURN(DecodedImage blurred, blur_image(image, sigma));
  image = std::move(blurred);
  return Unit{};
}

}  // namespace imgbind::transformer
