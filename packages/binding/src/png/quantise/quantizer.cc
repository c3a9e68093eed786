/*
 * Turns RGBA pixels into a palette and one index byte per pixel by driving libimagequant in a
 * fixed order: attributes, image, quantise, remap, then palette. Each library handle moves into a
 * `unique_ptr` with its own deleter, so an early return frees what was made so far. A failure
 * carries the step that stopped and a numeric code, either the library's own or one chosen here
 * for a check made before the call.
 */
#include "png/quantise/quantizer.h"

#include <libimagequant.h>

#include <climits>
#include <memory>
#include <new>
#include <stdexcept>

#include "common/checked_math.h"
#include "png/quantise/quant_threads.h"

namespace imgbind::png::quantise {

namespace {

constexpr double kInputGamma = 0.45455;
constexpr float kFullDithering = 1.0f;

struct AttrDeleter {
  void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
};
struct ImageDeleter {
  void operator()(liq_image* image) const { liq_image_destroy(image); }
};
struct ResultDeleter {
  void operator()(liq_result* result) const { liq_result_destroy(result); }
};

using Attr = std::unique_ptr<liq_attr, AttrDeleter>;
using Image = std::unique_ptr<liq_image, ImageDeleter>;
using QuantResult = std::unique_ptr<liq_result, ResultDeleter>;

Failure<QuantFailure> failed(QuantStep step, int code) { return {{step, code}}; }

// Drops the library's log messages. It reads no user pointer, so null is enough at registration.
void discard_log(const liq_attr*, const char*, void*) {}

Result<Attr, QuantFailure> make_attr(const QuantSettings& settings) {
  Attr attr(liq_attr_create());
  if (!attr) return failed(QuantStep::Settings, kOutOfMemory);
  liq_set_log_callback(attr.get(), discard_log, nullptr);
  // The colour limit stays at the library's default of 256.
  if (settings.speed < 1 || settings.speed > 10) {
    return failed(QuantStep::Settings, kValueOutOfRange);
  }
  // The range check comes first because the cast could turn a huge unsigned speed into a negative
  // number.
  liq_error status = liq_set_speed(attr.get(), static_cast<int>(settings.speed));
  if (status != LIQ_OK) return failed(QuantStep::Settings, status);
  // `min_quality` needs no test against 100, since it may not exceed `max_quality`. A minimum of
  // 80 with a maximum of 70 fails here.
  if (settings.max_quality > 100 || settings.max_quality < settings.min_quality) {
    return failed(QuantStep::Settings, kValueOutOfRange);
  }
  status = liq_set_quality(attr.get(), settings.min_quality, settings.max_quality);
  if (status != LIQ_OK) return failed(QuantStep::Settings, status);
  return attr;
}

Result<Image, QuantFailure> make_image(const liq_attr* attr, std::span<const uint8_t> rgba,
                                       uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX) {
    return failed(QuantStep::Image, kValueOutOfRange);
  }
  // Four bytes per pixel: 100 × 50 needs 20000. An overflowing product fails like a short buffer,
  // while a longer buffer is accepted.
  const auto bytes = checked_mul(width, height, 4);
  if (!bytes || rgba.size() < *bytes) return failed(QuantStep::Image, kBufferTooSmall);
  // The library reads the caller's pixels in place, so `rgba` must outlive the image.
  Image image(liq_image_create_rgba(attr, rgba.data(), static_cast<int>(width),
                                    static_cast<int>(height), kInputGamma));
  // The library refuses sizes beyond its own limits with no code of its own.
  if (!image) return failed(QuantStep::Image, kValueOutOfRange);
  return image;
}

Result<SampleVec<uint8_t>, QuantFailure> allocate_indices(uint32_t width, uint32_t height) {
  try {
    SampleVec<uint8_t> indices;
    // Widened before multiplying: 65536 × 65536 would wrap to 0 in 32 bits.
    indices.resize(uint64_t(width) * height);
    return indices;
  } catch (const std::bad_alloc&) {
    return failed(QuantStep::Remap, kOutOfMemory);
  } catch (const std::length_error&) {
    return failed(QuantStep::Remap, kOutOfMemory);
  }
}

}  // namespace

Result<PaletteImage, QuantFailure> quantize_rgba(std::span<const uint8_t> rgba, uint32_t width,
                                                 uint32_t height, const QuantSettings& settings) {
  // Set before the image is made: the library sizes its per-thread rows by the team.
  const QuantThreads threads(uint64_t(width) * height);
  IMGBIND_ASSIGN_OR_RETURN(Attr attr, make_attr(settings));
  IMGBIND_ASSIGN_OR_RETURN(Image image, make_image(attr.get(), rgba, width, height));
  liq_result* raw_result = nullptr;
  const liq_error quantized = liq_image_quantize(image.get(), attr.get(), &raw_result);
  // Wrapped before the status check so that no path can lose a result. If the pointer is still
  // null, the deleter does not run.
  QuantResult result(raw_result);
  if (quantized != LIQ_OK) return failed(QuantStep::Quantize, quantized);
  // Must precede remapping, which is where dithering is applied.
  liq_set_dithering_level(result.get(), kFullDithering);

  PaletteImage out;
  IMGBIND_ASSIGN_OR_RETURN(out.indices, allocate_indices(width, height));
  const liq_error remapped =
      liq_write_remapped_image(result.get(), image.get(), out.indices.data(), out.indices.size());
  if (remapped != LIQ_OK) return failed(QuantStep::Remap, remapped);
  // Remapping refines the palette, so it is read only now.
  const liq_palette* palette = liq_get_palette(result.get());
  // The palette belongs to `result`, so its entries are copied out in order: index byte `i` means
  // `out.palette[i]`.
  out.palette.reserve(palette->count);
  for (unsigned i = 0; i < palette->count; ++i) {
    const liq_color& c = palette->entries[i];
    out.palette.push_back({c.r, c.g, c.b, c.a});
  }
  return out;
}

}  // namespace imgbind::png::quantise
