/*
 * Encodes decoded images to WebP through libwebp's one-call functions, lossy or lossless. Both
 * entry points refuse unsupported layouts with an error, but report bad dimensions or too few
 * samples as an empty output. RGB and RGBA pixels are passed to libwebp directly; the lossy path
 * first expands grey to RGB and grey with alpha to RGBA.
 */
#include <webp/encode.h>

#include <string>

#include "codec/byte_writer.h"
#include "codec/encoders.h"
#include "codec/rgb8_rows.h"

namespace imgbind::codec {

namespace {

// libwebp refuses sides of 16384 and more anyway; stopping here first keeps the int
// arguments in range and spares the conversion buffer.
constexpr uint32_t kMaxSide = WEBP_MAX_DIMENSION;

bool within_limits(const DecodedImage& image) {
  return image.width <= kMaxSide && image.height <= kMaxSide;
}

Error unsupported_layout(ColorType layout) {
  std::string text = "Unsupported encoding color type [";
  text += color_type_name(layout);
  text += "] into webp";
  return Error{Status::InvalidArg, std::move(text)};
}

// Each two-byte pixel becomes four bytes, hence twice the input size: grey 90 with alpha 128
// becomes 90, 90, 90, 128.
CodecResult<SampleVec<uint8_t>> gray_alpha_to_rgba(const DecodedImage& image) {
  IMGBIND_ASSIGN_OR_RETURN(const auto pixels, pixel_bytes(image));
  IMGBIND_ASSIGN_OR_RETURN(auto out, scratch_bytes(uint64_t{pixels.size()} * 2));
  const uint8_t* src = pixels.data();
  uint8_t* dst = out.data();
  for (size_t i = 0; i < pixels.size(); i += 2, dst += 4) {
    dst[0] = dst[1] = dst[2] = src[i];
    dst[3] = src[i + 1];
  }
  return out;
}

// Any channel count but 3 is read as RGBA, so the pixels must be packed to match. libwebp
// allocates the result and returns size 0 on failure; buffer and size go together to
// EncodedOutput.
EncodedOutput lossy(const uint8_t* pixels, const DecodedImage& image, int channels, float quality) {
  uint8_t* data = nullptr;
  const int w = static_cast<int>(image.width);
  const int h = static_cast<int>(image.height);
  const size_t size = channels == 3 ? WebPEncodeRGB(pixels, w, h, w * 3, quality, &data)
                                    : WebPEncodeRGBA(pixels, w, h, w * 4, quality, &data);
  return EncodedOutput::from_webp(data, size);
}

}  // namespace

Result<EncodedOutput> encode_webp(const DecodedImage& image, uint32_t quality) {
  const ColorType layout = image.layout;
  if (layout != ColorType::L8 && layout != ColorType::La8 && layout != ColorType::Rgb8 &&
      layout != ColorType::Rgba8) {
    return fail(unsupported_layout(layout));
  }
  // What cannot be handed over (or converted) fails like libwebp itself would: no output.
  const auto pixels = pixel_bytes(image);
  // This check must precede the calls below: it bounds the sides, so the int casts and the stride,
  // at most four times the width, cannot overflow.
  if (!pixels.ok() || !within_limits(image)) return EncodedOutput::from_webp(nullptr, 0);
  const float factor = static_cast<float>(quality);
  switch (layout) {
    case ColorType::Rgb8:
      return lossy(pixels->data(), image, 3, factor);
    case ColorType::Rgba8:
      return lossy(pixels->data(), image, 4, factor);
    case ColorType::L8: {
      auto rgb = read_rgb8_image(image);
      if (!rgb.ok()) return EncodedOutput::from_webp(nullptr, 0);
      // The converted pixels are a local buffer, which is enough because libwebp finishes reading
      // them before the call returns.
      return lossy(rgb->data(), image, 3, factor);
    }
    // Only La8 gets here, as the layout check above let through just four layouts.
    default: {
      auto rgba = gray_alpha_to_rgba(image);
      if (!rgba.ok()) return EncodedOutput::from_webp(nullptr, 0);
      return lossy(rgba->data(), image, 4, factor);
    }
  }
}

// Takes only Rgb8 and Rgba8: the grey layouts that the lossy encoder converts are refused here, so
// no conversion buffer is needed.
Result<EncodedOutput> encode_webp_lossless(const DecodedImage& image) {
  if (image.layout != ColorType::Rgb8 && image.layout != ColorType::Rgba8) {
    return fail(unsupported_layout(image.layout));
  }
  const auto pixels = pixel_bytes(image);
  if (!pixels.ok() || !within_limits(image)) return EncodedOutput::from_webp(nullptr, 0);
  const uint8_t* samples = pixels->data();
  uint8_t* data = nullptr;
  const int w = static_cast<int>(image.width);
  const int h = static_cast<int>(image.height);
  const size_t size = image.layout == ColorType::Rgb8
                          ? WebPEncodeLosslessRGB(samples, w, h, w * 3, &data)
                          : WebPEncodeLosslessRGBA(samples, w, h, w * 4, &data);
  return EncodedOutput::from_webp(data, size);
}

}  // namespace imgbind::codec
