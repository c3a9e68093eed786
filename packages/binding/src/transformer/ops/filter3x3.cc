/*
 * Applies a 3 × 3 kernel to each channel and divides by the kernel's sum. The result goes to a new
 * buffer that replaces the image's samples at the end, because each pixel needs its neighbours'
 * original values. Border pixels are not computed.
 */
#include "transformer/ops/layout.h"
#include "transformer/ops/operations.h"
#include "transformer/ops/sample_math.h"

namespace imgbind::transformer {

namespace {

template <class L>
typename L::Sample store(float t) {
  if constexpr (L::kFloat) {
    return clamp_unit(t);
  } else {
    return clamp_truncate<typename L::Sample>(t);
  }
}

// Interior pixels of output row y; the kernel is applied as given, k[0] on the upper left.
template <class L>
void filter_row(const typename L::Sample* in, size_t row_len, uint32_t width, uint32_t y,
                const std::array<float, 9>& k, float sum, typename L::Sample* out) {
  // Needs 1 <= y < height - 1, since the rows above and below are read without a check.
  constexpr unsigned N = L::kChannels;
  const typename L::Sample* up = in + (y - 1) * row_len;
  const typename L::Sample* mid = up + row_len;
  const typename L::Sample* down = mid + row_len;
  typename L::Sample* dst = out + y * row_len;
  // Runs over samples, not pixels; a step of N reaches the same channel of the next pixel. With
  // width 4 and N = 3, s goes from 3 to 8, the two inner pixels.
  for (size_t s = N; s < size_t{width - 1} * N; ++s) {
    float t = 0.0f;
    t = t + k[0] * static_cast<float>(up[s - N]);
    t = t + k[1] * static_cast<float>(up[s]);
    t = t + k[2] * static_cast<float>(up[s + N]);
    t = t + k[3] * static_cast<float>(mid[s - N]);
    t = t + k[4] * static_cast<float>(mid[s]);
    t = t + k[5] * static_cast<float>(mid[s + N]);
    t = t + k[6] * static_cast<float>(down[s - N]);
    t = t + k[7] * static_cast<float>(down[s]);
    t = t + k[8] * static_cast<float>(down[s + N]);
    dst[s] = store<L>(t / sum);
  }
}

}  // namespace

Result<Unit> filter3x3(DecodedImage& image, const std::array<float, 9>& kernel) {
  float sum = 0.0f;
  for (float k : kernel) sum = sum + k;
  // An edge kernel of 8 with eight -1 sums to 0 and is then left undivided, while nine 1s divide
  // by 9.
  if (sum == 0.0f) sum = 1.0f;
  return visit_layout(image, [&](auto layout, auto samples) -> Result<Unit> {
    using L = decltype(layout);
    using T = typename L::Sample;
    // Zero-filled: the border keeps 0 in every channel.
    IMGBIND_ASSIGN_OR_RETURN(SampleVec<T> out, allocate_samples<T>(samples.size(), true));
    const uint32_t width = image.width;
    const uint32_t height = image.height;
    // A smaller image has no interior, so its output stays all zero.
    if (width >= 3 && height >= 3) {
      const size_t row_len = size_t{width} * L::kChannels;
      for (uint32_t y = 1; y + 1 < height; ++y) {
        filter_row<L>(samples.data(), row_len, width, y, kernel, sum, out.data());
      }
    }
    // Ends the life of the buffer that `samples` views, so it must follow the last read.
    image.samples = std::move(out);
    return Unit{};
  });
}

}  // namespace imgbind::transformer
