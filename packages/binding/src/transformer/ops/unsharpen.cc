#include <algorithm>
#include <cstdlib>

#include "common/worker_pool.h"
#include "transformer/ops/layout.h"
#include "transformer/ops/operations.h"
#include "transformer/ops/sample_math.h"

namespace imgbind::transformer {

namespace {

template <class L>
typename L::Sample sharpened(typename L::Sample c, typename L::Sample d, int32_t threshold) {
  if constexpr (L::kFloat) {
    // 64-bit so that truncated values far outside the sample range cannot overflow.
    const int64_t ic = truncate_to_i32(c);
    const int64_t diff = ic - truncate_to_i32(d);
    if (std::llabs(diff) <= threshold) return c;
    return ic + diff > 0 ? 1.0f : 0.0f;
  } else {
    // Without branches, so that the loop over the samples vectorises.
    const int32_t diff = int32_t{c} - int32_t{d};
    const int32_t v = std::clamp(int32_t{c} + diff, 0, int32_t{L::kMax});
    return std::abs(diff) <= threshold ? c : static_cast<typename L::Sample>(v);
  }
}

// Every argument a plain value, so that nothing the loop writes can change them.
template <class L>
void sharpen(const typename L::Sample* in, typename L::Sample* out, size_t count,
             int32_t threshold) {
  for (size_t i = 0; i < count; ++i) out[i] = sharpened<L>(in[i], out[i], threshold);
}

// Calls fn(begin, end) over [0, count) in bands on the shared worker pool.
template <class Fn>
void in_bands(size_t count, const Fn& fn) {
  // Bands of at least this many samples, so small images stay on one thread.
  constexpr size_t kBandSamples = size_t{1} << 18;
  WorkerPool& pool = WorkerPool::shared();
  const size_t bands = std::clamp<size_t>(count / kBandSamples, 1, pool.concurrency());
  const size_t per_band = (count + bands - 1) / bands;
  if (bands == 1) {
    fn(size_t{0}, count);
    return;
  }
  pool.parallel_for(bands, static_cast<unsigned>(bands), [&](size_t band) {
    fn(std::min(count, band * per_band), std::min(count, (band + 1) * per_band));
  });
}

}  // namespace

Result<Unit> unsharpen(DecodedImage& image, float sigma, int32_t threshold) {
  IMGBIND_ASSIGN_OR_RETURN(DecodedImage blurred, blur_image(image, sigma));
  // The result is written over the blurred samples, each read once just before.
  auto done = visit_layout(image, [&](auto layout, auto samples) -> Result<Unit> {
    using L = decltype(layout);
    using T = typename L::Sample;
    T* out = std::get<SampleVec<T>>(blurred.samples).data();
    in_bands(samples.size(), [&](size_t begin, size_t end) {
      sharpen<L>(samples.data() + begin, out + begin, end - begin, threshold);
    });
    return Unit{};
  });
  if (!done.ok()) return done.take_failure();
  image = std::move(blurred);
  return Unit{};
}

}  // namespace imgbind::transformer
