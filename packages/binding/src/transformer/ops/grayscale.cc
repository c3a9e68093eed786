/*
 * Turns colour images grey with fixed luma weights. Integer layouts are repacked into a smaller
 * buffer and change to a grey layout; float layouts keep theirs and get the same value in all
 * three colour channels. Images with one colour channel are left as they are.
 */
#include <cfloat>

#include "transformer/ops/layout.h"
#include "transformer/ops/operations.h"

namespace imgbind::transformer {

namespace {

// The weights add up to 10000, so the result never exceeds the largest input. Even 16-bit white,
// 65535 × 10000, fits in 32 bits. Pure 8-bit red gives 2126 × 255 / 10000 = 54.
template <class T>
T integer_luma(T r, T g, T b) {
  return static_cast<T>((2126u * r + 7152u * g + 722u * b) / 10000u);
}

float float_luma(float r, float g, float b) {
  const double l = (static_cast<double>(r) * 2126.0 + static_cast<double>(g) * 7152.0 +
                    static_cast<double>(b) * 722.0) /
                   10000.0;
  // Narrowing a double beyond the float range is undefined; NaN passes through.
  if (l > FLT_MAX) return FLT_MAX;
  if (l < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(l);
}

template <class L>
Result<Unit> integer_to_luma(DecodedImage& image, std::span<const typename L::Sample> in) {
  using T = typename L::Sample;
  constexpr unsigned kIn = L::kChannels;
  constexpr unsigned kOut = L::kHasAlpha ? 2 : 1;
  const uint64_t pixels = in.size() / kIn;
  // If this fails, the image has not been touched yet.
  IMGBIND_ASSIGN_OR_RETURN(SampleVec<T> out, allocate_samples<T>(pixels * kOut, false));
  for (uint64_t p = 0; p < pixels; ++p) {
    const T* px = in.data() + p * kIn;
    T* dst = out.data() + p * kOut;
    dst[0] = integer_luma<T>(px[0], px[1], px[2]);
    // Alpha is copied unweighted: (255, 0, 0, 128) becomes (54, 128).
    if constexpr (L::kHasAlpha) dst[1] = px[3];
  }
  // The layout must change together with the samples, as it tells how many channels a pixel has.
  if constexpr (sizeof(T) == 1) {
    image.layout = L::kHasAlpha ? ColorType::La8 : ColorType::L8;
  } else {
    image.layout = L::kHasAlpha ? ColorType::La16 : ColorType::L16;
  }
  image.samples = std::move(out);
  return Unit{};
}

template <class L>
void float_luma_in_place(std::span<float> samples) {
  for (size_t i = 0; i < samples.size(); i += L::kChannels) {
    float* px = samples.data() + i;
    // Computed before any write, since all three channels feed it. Alpha, when present, is not
    // touched.
    const float l = float_luma(px[0], px[1], px[2]);
    px[0] = l;
    px[1] = l;
    px[2] = l;
  }
}

}  // namespace

Result<Unit> grayscale(DecodedImage& image) {
  return visit_layout(image, [&](auto layout, auto samples) -> Result<Unit> {
    using L = decltype(layout);
    if constexpr (L::kColorChannels == 1) {
      return Unit{};  // already grey
    } else if constexpr (L::kFloat) {
      float_luma_in_place<L>(samples);
      return Unit{};
    } else {
      return integer_to_luma<L>(image, samples);
    }
  });
}

}  // namespace imgbind::transformer
