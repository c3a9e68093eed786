#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "common/error.h"
#include "common/image.h"
#include "common/layout_dispatch.h"
#include "common/prefault.h"
#include "common/result.h"

namespace imgbind::transformer {

// Compile-time description of one pixel layout, so every pixel loop is instantiated per
// layout and never branches on it.
template <class T, unsigned N>
struct Layout {
  using Sample = T;
  static constexpr unsigned kChannels = N;
  static constexpr bool kHasAlpha = N == 2 || N == 4;
  static constexpr unsigned kColorChannels = kHasAlpha ? N - 1 : N;
  static constexpr bool kFloat = std::is_floating_point_v<T>;
  static constexpr T kMax = kFloat ? T(1) : std::numeric_limits<T>::max();
};

inline Error invalid_image_error() {
  return make_core_error(Status::GenericFailure, "Image buffer does not match its layout");
}

inline Error out_of_memory_error() {
  return make_core_error(Status::GenericFailure, "Memory limit exceeded");
}

// W × H × channels when the buffer's sample type matches the layout and holds that many
// samples; nothing otherwise, so no loop ever reads past the buffer.
std::optional<uint64_t> sample_count(const DecodedImage& image);

template <class T>
Result<SampleVec<T>> allocate_samples(uint64_t count, bool zeroed) {
  if (count > std::numeric_limits<size_t>::max() / sizeof(T)) return fail(out_of_memory_error());
  try {
    SampleVec<T> out(static_cast<size_t>(count));
    prefault_for_writing(out.data(), out.size() * sizeof(T));
    if (zeroed) std::fill(out.begin(), out.end(), T{});
    return out;
  } catch (const std::bad_alloc&) {
    return fail(out_of_memory_error());
  } catch (const std::length_error&) {
    return fail(out_of_memory_error());
  }
}

// Drops the samples past W × H × channels that a caller's longer buffer brought along: an
// operation's result holds exactly its pixels. `image` must have passed visit_layout.
void drop_surplus_samples(DecodedImage& image);

// Calls fn(Layout<T, N>{}, samples) once for the image's layout, with exactly W × H × N
// samples; an image whose buffer does not match its layout is an error.
template <class Image, class Fn>
Result<Unit> visit_layout(Image& image, Fn&& fn) {
  const auto count = sample_count(image);
  if (!count) return fail(invalid_image_error());
  return dispatch_layout(image.layout, [&]<class T, unsigned N>() -> Result<Unit> {
    auto& vec = std::get<SampleVec<T>>(image.samples);
    using Elem = std::conditional_t<std::is_const_v<Image>, const T, T>;
    return fn(Layout<T, N>{}, std::span<Elem>(vec.data(), static_cast<size_t>(*count)));
  });
}

}  // namespace imgbind::transformer
