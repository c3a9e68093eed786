/*
 * Allocates and copies the pixel buffers a pipeline run works on, and turns a refused or failed
 * allocation into an error that names the size and layout. A working image that still borrows gets
 * its private copy here.
 */
#include "transformer/image/working_image.h"

#include <algorithm>
#include <new>
#include <string>

#include "codec/image_error.h"
#include "common/checked_math.h"

namespace imgbind::transformer {

Error image_too_large_error(ColorType layout, uint64_t width, uint64_t height) {
  std::string text = "Memory limit exceeded for a ";
  text += std::to_string(width);
  text += " x ";
  text += std::to_string(height);
  text += ' ';
  text += color_type_name(layout);
  text += " image";
  return Error{Status::GenericFailure, std::move(text)};
}

uint64_t phase_allowance(const DecodedImage& input) {
  return phase_allowance(uint64_t{input.byte_size()});
}

Result<DecodedImage> allocate_working_image(ColorType layout, uint32_t width, uint32_t height,
                                            uint64_t allowance, bool zeroed) {
  codec::Limits limits{allowance};
  auto image = codec::allocate_image(layout, width, height, limits);
  // Whatever the codec's own reason was, it is replaced by the size error.
  if (!image.ok()) return fail(image_too_large_error(layout, width, height));
  if (zeroed) {
    auto bytes = codec::image_bytes(*image);
    std::fill(bytes.begin(), bytes.end(), uint8_t{0});
  }
  return std::move(image).value();
}

Result<DecodedImage> copy_image(const DecodedImage& image) {
  try {
    return DecodedImage(image);
  } catch (const std::bad_alloc&) {
    // A failed copy throws, and callers expect a Result, so the exception stops here.
    return fail(image_too_large_error(image.layout, image.width, image.height));
  }
}

Result<DecodedImage*> WorkingImage::mutable_image() {
  // A failed copy returns before `replace`, which leaves the borrowed view usable. Later calls
  // find `owned_` set and copy nothing.
  if (!owned_) {
    IMGBIND_ASSIGN_OR_RETURN(DecodedImage copy, copy_image(*borrowed_));
    replace(std::move(copy));
  }
  return &*owned_;
}

}  // namespace imgbind::transformer
