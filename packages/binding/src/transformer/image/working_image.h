#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "common/image.h"
#include "common/result.h"

namespace imgbind::transformer {

// The bound on growth that a requested size drives: the decoder's allowance for a whole
// image. A phase may always allocate as much as the image it starts from holds, since
// that memory was already given; only a buffer larger than both is refused.
inline constexpr uint64_t kMaxPhaseAlloc = 536870912;  // 512 MiB

// The most that one buffer of a phase may take when the phase reads `input_bytes`.
constexpr uint64_t phase_allowance(uint64_t input_bytes) {
  return input_bytes > kMaxPhaseAlloc ? input_bytes : kMaxPhaseAlloc;
}
uint64_t phase_allowance(const DecodedImage& input);

// "GenericFailure" error for a result image that does not fit the allowance, or that the
// system cannot provide.
Error image_too_large_error(ColorType layout, uint64_t width, uint64_t height);

// A new image of the given size, its samples uninitialised (or zeroed on request), after
// checking its byte size in 64 bits against `allowance` (see phase_allowance).
Result<DecodedImage> allocate_working_image(ColorType layout, uint32_t width, uint32_t height,
                                            uint64_t allowance, bool zeroed = false);
// A `bool` here would silently become an allowance of 0 or 1 byte.
Result<DecodedImage> allocate_working_image(ColorType layout, uint32_t width, uint32_t height,
                                            bool zeroed) = delete;

Result<DecodedImage> copy_image(const DecodedImage& image);

// The image one pipeline run works on. It starts as a view of the cached decoded image and
// is copied only when a phase wants to change pixels in place, so a run whose first
// phase builds a new image anyway never copies the cache.
class WorkingImage {
 public:
  // `image` must outlive the working image (the decode cache does).
  static WorkingImage borrowing(const DecodedImage& image) { return WorkingImage(&image); }
  static WorkingImage owning(DecodedImage image) { return WorkingImage(std::move(image)); }

  const DecodedImage& view() const { return owned_ ? *owned_ : *borrowed_; }

  // Takes a phase's new image; the previous one is released at once.
  void replace(DecodedImage next) {
    owned_ = std::move(next);
    borrowed_ = nullptr;
  }

  // The image for in-place changes, copied from the borrowed one on first use.
  Result<DecodedImage*> mutable_image();

  // The run's own image, given up: the working image must not be viewed afterwards.
  // Nothing, and no change, while it is still the borrowed one.
  std::optional<DecodedImage> take_owned() { return std::exchange(owned_, std::nullopt); }

 private:
  explicit WorkingImage(const DecodedImage* borrowed) : borrowed_(borrowed) {}
  explicit WorkingImage(DecodedImage owned) : owned_(std::move(owned)) {}

  const DecodedImage* borrowed_ = nullptr;
  std::optional<DecodedImage> owned_;
};

}  // namespace imgbind::transformer
