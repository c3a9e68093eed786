#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/image.h"
#include "common/result.h"

namespace imgbind::codec {

// A failure of the image codec, already rendered as the text JavaScript sees after
// "Decode image failed " (or the encoder's own prefix).
struct ImageError {
  std::string text;
};

template <class T>
using CodecResult = Result<T, ImageError>;

// "Format error decoding <format>: <detail>", or without the detail when it is empty.
ImageError decoding_error(SourceFormat format, std::string_view detail = {});
// "Format error encoding <format>", then ":\n<cause>" when a cause is given.
ImageError encoding_error(SourceFormat format, std::string_view cause = {});
ImageError memory_limit_error();
ImageError unsupported_format_error(SourceFormat format);
ImageError unsupported_color_type_error(SourceFormat format, ColorType color);
ImageError unsupported_feature_error(SourceFormat format, std::string_view feature);
// "The Image's dimensions are either too small or too large", with an optional cause.
ImageError dimension_error(std::string_view cause = {});
ImageError malformed_parameter_error(std::string_view text, std::string_view cause = {});

// The decoder's allowance: the largest total it may allocate for one image.
inline constexpr uint64_t kMaxDecodeAlloc = 536870912;  // 512 MiB

struct Limits {
  uint64_t max_alloc = kMaxDecodeAlloc;

  // Takes `bytes` out of the remaining allowance; false when it does not fit.
  bool reserve(uint64_t bytes) {
    if (bytes > max_alloc) return false;
    max_alloc -= bytes;
    return true;
  }
};

// Allocates the pixel buffer of a width × height image of `layout`, after checking its
// size in 64 bits against the allowance. Overflow and allocation failure both report
// "Memory limit exceeded"; the buffer's samples are left uninitialised.
CodecResult<DecodedImage> allocate_image(ColorType layout, uint32_t width, uint32_t height,
                                         Limits& limits);

// Mutable byte view of an image's samples, whatever their type.
std::span<uint8_t> image_bytes(DecodedImage& image);

}  // namespace imgbind::codec
