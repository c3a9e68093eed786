/*
 * Runs the whole palette reduction: read the first frame, quantise it, check the palette, encode a
 * new PNG. Each step has its own failure type, and the small helpers here turn it into the common
 * error with a prefix for that step. A frame that is not 8-bit RGBA leaves the path right after
 * reading, before the options are looked at.
 */
#include "png/quantise/quantize_png.h"

#include <new>
#include <string>

#include "png/quantise/first_frame.h"
#include "png/quantise/palette_png.h"
#include "png/quantise/quant_errors.h"
#include "png/quantise/quantizer.h"

namespace imgbind::png {

namespace {

using codec::png::ColorKind;
using quantise::FrameReadError;
using quantise::QuantFailure;
using quantise::ReadStage;

constexpr uint32_t kDefaultMinQuality = 70;
constexpr uint32_t kDefaultMaxQuality = 99;
constexpr uint32_t kDefaultSpeed = 5;

// The stage only picks the prefix. All three stages are reported as InvalidArg, the allocation one
// too, and the reader's text follows unchanged.
Error read_error(FrameReadError error) {
  const char* prefix = "Read png info failed ";
  if (error.stage == ReadStage::Frame) prefix = "Read png frame failed ";
  if (error.stage == ReadStage::Allocation) prefix = "Allocate png frame failed ";
  return make_core_error(Status::InvalidArg, prefix + std::move(error.text));
}

// A settings failure carries the bare code text without a prefix, so a speed of 11 reads just
// "VALUE_OUT_OF_RANGE". Remap leaves the switch for the final return, which gives the function a
// result on every path.
Error quant_error(const QuantFailure& failure) {
  switch (failure.step) {
    case quantise::QuantStep::Settings:
      return make_core_error(Status::GenericFailure,
                             std::string(quantizer_error_text(failure.code)));
    case quantise::QuantStep::Image:
      return quantizer_image_error(failure.code);
    case quantise::QuantStep::Quantize:
      return quantize_error(failure.code);
    case quantise::QuantStep::Remap:
      break;
  }
  return remap_error(failure.code);
}

// Only the low byte of each quality is used.
quantise::QuantSettings settings_of(const PngQuantOptions& options) {
  // The mask wraps large qualities instead of refusing them: 326 & 0xFF is 70, and 256 becomes 0.
  // Speed is passed on whole, so 300 still reaches the range check in quantize_rgba and fails
  // there.
  quantise::QuantSettings s;
  s.speed = options.speed.value_or(kDefaultSpeed);
  s.min_quality = uint8_t(options.min_quality.value_or(kDefaultMinQuality) & 0xFF);
  s.max_quality = uint8_t(options.max_quality.value_or(kDefaultMaxQuality) & 0xFF);
  return s;
}

Result<std::vector<uint8_t>> unchanged_copy(std::span<const uint8_t> input) {
  try {
    return std::vector<uint8_t>(input.begin(), input.end());
  } catch (const std::bad_alloc&) {
    return fail(make_core_error(Status::GenericFailure, "Out of memory"));
  }
}

// Takes the frame by value so that its pixel buffer dies with this call. The quantiser reads the
// rows in place, so they have to live until quantize_rgba returns.
Result<quantise::PaletteImage> quantize_frame(codec::png::RawFrame frame,
                                              const PngQuantOptions& options) {
  const codec::png::Header h = frame.header;
  auto image = quantise::quantize_rgba(frame.rows, h.width, h.height, settings_of(options));
  if (!image.ok()) return fail(quant_error(image.error()));
  return std::move(image).value();
}

}  // namespace

Result<std::vector<uint8_t>> quantize_png(std::span<const uint8_t> input,
                                          const PngQuantOptions& options) {
  auto frame = quantise::read_first_frame(input);
  if (!frame.ok()) return fail(read_error(std::move(frame).error()));
  // Copied out because the frame is moved away below, while the encoder still needs the width and
  // height.
  const codec::png::Header h = frame->header;
  if (h.color != ColorKind::Rgba || h.bit_depth != 8) return unchanged_copy(input);

  // The frame is released as soon as it is quantised.
  IMGBIND_ASSIGN_OR_RETURN(quantise::PaletteImage image,
                           quantize_frame(std::move(frame).value(), options));
  // Any code but 0 is a failure. Checking ahead of the encoder gives palette problems their own
  // prefix.
  if (const unsigned code = quantise::check_palette(image.palette))
    return fail(palette_error(code));
  auto png = quantise::encode_palette_png(image.indices, h.width, h.height, image.palette);
  if (!png.ok()) return fail(quantized_png_encode_error(png.error()));
  return std::move(png).value();
}

}  // namespace imgbind::png
