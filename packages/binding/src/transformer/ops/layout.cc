/*
 * Checks that an image's buffer fits its layout and size, and trims what lies beyond its pixels.
 */
#include "transformer/ops/layout.h"

#include "common/checked_math.h"

namespace imgbind::transformer {

std::optional<uint64_t> sample_count(const DecodedImage& image) {
  const unsigned channels = channel_count(image.layout);
  if (channels == 0) return std::nullopt;
  // The variant alternative must match the sample width: index 0 for one byte, 1 for two, 2 for
  // anything else.
  const size_t expected_index = bytes_per_sample(image.layout) == 1   ? 0
                                : bytes_per_sample(image.layout) == 2 ? 1
                                                                      : 2;
  if (image.samples.index() != expected_index) return std::nullopt;
  const auto count = checked_mul(image.width, image.height, channels);
  if (!count) return std::nullopt;
  const size_t held = std::visit([](const auto& v) { return v.size(); }, image.samples);
  // A longer buffer passes; only a shorter one is refused.
  if (held < *count) return std::nullopt;
  return count;
}

void drop_surplus_samples(DecodedImage& image) {
  const auto count = sample_count(image);
  // An image that fails the check keeps its buffer untouched.
  if (!count) return;
  // Shrinking never reallocates, so this cannot fail.
  std::visit([&](auto& v) { v.resize(static_cast<size_t>(*count)); }, image.samples);
}

}  // namespace imgbind::transformer
