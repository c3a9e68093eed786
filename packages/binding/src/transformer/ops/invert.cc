/*
 * Inverts an image in place by replacing each colour sample s with kMax - s; alpha keeps its
 * value.
 */
#include "transformer/ops/layout.h"
#include "transformer/ops/operations.h"

namespace imgbind::transformer {

Result<Unit> invert(DecodedImage& image) {
  return visit_layout(image, [](auto layout, auto samples) -> Result<Unit> {
    using L = decltype(layout);
    using T = typename L::Sample;
    for (size_t i = 0; i < samples.size(); i += L::kChannels) {
      for (unsigned c = 0; c < L::kColorChannels; ++c) {
        // An 8-bit 200 becomes 55; a float sample above 1 turns negative, as nothing clamps here.
        samples[i + c] = static_cast<T>(L::kMax - samples[i + c]);
      }
    }
    return Unit{};
  });
}

}  // namespace imgbind::transformer
