/*
 * Builds the codec's error texts and allocates its pixel buffers. Each error function assembles a
 * complete message, so callers only pass it on. allocate_image turns a layout and dimensions into
 * a buffer, charging the shared allowance before it touches memory, and image_bytes then gives
 * decoders one byte view of whichever sample type was chosen.
 */
#include "codec/image_error.h"

#include <new>
#include <string>

#include "common/checked_math.h"

namespace imgbind::codec {

namespace {

// An empty cause adds no newline, so the text stays on one line.
std::string with_cause(std::string text, std::string_view cause) {
  if (!cause.empty()) {
    text += '\n';
    text += cause;
  }
  return text;
}

}  // namespace

ImageError decoding_error(SourceFormat format, std::string_view detail) {
  std::string text = "Format error decoding ";
  text += image_format_name(format);
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  return {std::move(text)};
}

ImageError encoding_error(SourceFormat format, std::string_view cause) {
  std::string text = "Format error encoding ";
  text += image_format_name(format);
  if (!cause.empty()) {
    text += ":\n";
    text += cause;
  }
  return {std::move(text)};
}

ImageError memory_limit_error() { return {"Memory limit exceeded"}; }

ImageError unsupported_format_error(SourceFormat format) {
  std::string text = "The image format ";
  text += image_format_name(format);
  text += " is not supported";
  return {std::move(text)};
}

ImageError unsupported_color_type_error(SourceFormat format, ColorType color) {
  std::string text = "The encoder or decoder for ";
  text += image_format_name(format);
  text += " does not support the color type `";
  text += color_type_name(color);
  text += '`';
  return {std::move(text)};
}

ImageError unsupported_feature_error(SourceFormat format, std::string_view feature) {
  std::string text = "The decoder for ";
  text += image_format_name(format);
  text += " does not support the format features ";
  text += feature;
  return {std::move(text)};
}

ImageError dimension_error(std::string_view cause) {
  return {with_cause("The Image's dimensions are either too small or too large", cause)};
}

ImageError malformed_parameter_error(std::string_view text, std::string_view cause) {
  std::string out = "The parameter is malformed: ";
  out += text;
  return {with_cause(std::move(out), cause)};
}

CodecResult<DecodedImage> allocate_image(ColorType layout, uint32_t width, uint32_t height,
                                         Limits& limits) {
  // Samples and bytes are computed apart: the vector is sized in samples, the allowance counts
  // bytes. Rgba16 at 1000 × 1000 gives 4,000,000 samples and 8,000,000 bytes.
  const auto samples = checked_mul(width, height, channel_count(layout));
  if (!samples) return fail(memory_limit_error());
  const auto bytes = checked_mul(*samples, bytes_per_sample(layout));
  // An overflowing size takes nothing from the allowance. Once reserved, the bytes are not given
  // back, even if the allocation below fails.
  if (!bytes || !limits.reserve(*bytes)) return fail(memory_limit_error());

  DecodedImage image;
  image.layout = layout;
  image.width = width;
  image.height = height;
  try {
    switch (bytes_per_sample(layout)) {
      case 1:
        image.samples.emplace<SampleVec<uint8_t>>(*samples);
        break;
      case 2:
        image.samples.emplace<SampleVec<uint16_t>>(*samples);
        break;
      // Any size other than 1 or 2 bytes is held as float.
      default:
        image.samples.emplace<SampleVec<float>>(*samples);
        break;
    }
  } catch (const std::bad_alloc&) {
    // A vector throws bad_alloc when memory runs out, but length_error when the count exceeds its
    // max_size, so both are caught.
    return fail(memory_limit_error());
  } catch (const std::length_error&) {
    return fail(memory_limit_error());
  }
  return image;
}

// The span points into the image's own vector, so it dangles once `samples` is replaced or
// resized.
std::span<uint8_t> image_bytes(DecodedImage& image) {
  return std::visit(
      [](auto& v) {
        // sizeof does not evaluate v[0], so an empty vector is fine here.
        return std::span<uint8_t>(reinterpret_cast<uint8_t*>(v.data()), v.size() * sizeof(v[0]));
      },
      image.samples);
}

}  // namespace imgbind::codec
