#pragma once

#include <cstdint>
#include <optional>

#include "common/image.h"
#include "common/result.h"

namespace imgbind::transformer {

// The largest buffer one phase may allocate: the decoder's allowance for a whole image,
// so no phase can ask for more than any source could have needed.
inline constexpr uint64_t kMaxPhaseAlloc = 536870912;  // 512 MiB

// "GenericFailure" error for a result image that does not fit the allowance.
Error image_too_large_error(ColorType layout, uint64_t width, uint64_t height);

// A new image of the given size, its samples uninitialised (or zeroed on request), after
// checking its byte size in 64 bits against kMaxPhaseAlloc.
Result<DecodedImage> allocate_working_image(ColorType layout, uint32_t width, uint32_t height,
                                            bool zeroed = false);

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

 private:
  explicit WorkingImage(const DecodedImage* borrowed) : borrowed_(borrowed) {}
  explicit WorkingImage(DecodedImage owned) : owned_(std::move(owned)) {}

  const DecodedImage* borrowed_ = nullptr;
  std::optional<DecodedImage> owned_;
};

}  // namespace imgbind::transformer
