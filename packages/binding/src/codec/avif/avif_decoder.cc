#include "codec/avif/avif_decoder.h"

#include <avif/avif.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "codec/avif/avif_tiles.h"
#include "codec/image_error.h"
#include "common/checked_math.h"

namespace imgbind::codec {

namespace {

Error avif_failure(avifResult result) {
  return Error{Status::InvalidArg, "Decode avif image failed libavif error: " +
                                       std::to_string(static_cast<int>(result))};
}

// libavif's own default admits 16384 x 16384 pixels and allocates its planes (colour, alpha,
// every grid tile) before any check of ours could run: its pixel limit is set to what an
// RGBA result within the decoding allowance can hold, so larger images fail in its parser.
constexpr uint32_t kMaxAvifPixels = kMaxDecodeAlloc / 4;

// libavif opens an AV1 decoder of its own for every grid tile and keeps them all until the
// grid is assembled, about 440 KiB each, so tiny tiles cost far more than their pixels:
// 1024 tiles hold that under 450 MiB. Real grids use tiles of 512 x 512 or larger, and 512
// of those already reach the pixel limit. Counted before libavif sees the file.
constexpr uint64_t kMaxAvifGridTiles = 1024;

Error memory_limit_failure() {
  return Error{Status::InvalidArg, "Decode avif image failed Memory limit exceeded"};
}

struct ImageDeleter {
  void operator()(avifImage* image) const { avifImageDestroy(image); }
};

struct RgbPixels {
  avifRGBImage rgb{};
  bool allocated = false;
  ~RgbPixels() {
    if (allocated) avifRGBImageFreePixels(&rgb);
  }
};

}  // namespace

Result<DecodedImage> decode_avif(std::span<const uint8_t> bytes) {
  if (avif_grid_tile_count(bytes) > kMaxAvifGridTiles) return fail(memory_limit_failure());
  std::unique_ptr<avifImage, ImageDeleter> image(avifImageCreateEmpty());
  if (!image) return fail(avif_failure(AVIF_RESULT_OUT_OF_MEMORY));
  avifDecoder* decoder = avifDecoderCreate();
  if (decoder == nullptr) return fail(avif_failure(AVIF_RESULT_OUT_OF_MEMORY));
  decoder->imageSizeLimit = kMaxAvifPixels;
  const avifResult read = avifDecoderReadMemory(decoder, image.get(), bytes.data(), bytes.size());
  avifDecoderDestroy(decoder);
  if (read != AVIF_RESULT_OK) return fail(avif_failure(read));

  // libavif has no allocation limit of its own: hold its RGBA result to the same limit as
  // every other decoder, checked before the buffer exists.
  const auto rgba_bytes = checked_mul(image->width, image->height, 4);
  if (!rgba_bytes || *rgba_bytes > kMaxDecodeAlloc) {
    return fail(memory_limit_failure());
  }

  RgbPixels pixels;
  avifRGBImageSetDefaults(&pixels.rgb, image.get());
  pixels.rgb.depth = 8;
  pixels.rgb.format = AVIF_RGB_FORMAT_RGBA;
  avifRGBImageAllocatePixels(&pixels.rgb);
  if (pixels.rgb.pixels == nullptr) return fail(avif_failure(AVIF_RESULT_OUT_OF_MEMORY));
  pixels.allocated = true;
  const avifResult converted = avifImageYUVToRGB(image.get(), &pixels.rgb);
  if (converted != AVIF_RESULT_OK) return fail(avif_failure(converted));
  image.reset();

  const uint64_t w = pixels.rgb.width;
  const uint64_t h = pixels.rgb.height;
  const uint64_t n = static_cast<uint64_t>(pixels.rgb.rowBytes) * h;
  ColorType layout = ColorType::L8;
  if (n == w * h * 3) {
    layout = ColorType::Rgb8;
  } else if (n == w * h * 4) {
    layout = ColorType::Rgba8;
  }
  if (n < w * h * channel_count(layout)) {
    return fail(Error{Status::InvalidArg, "Decode avif image failed"});
  }

  DecodedImage out;
  out.layout = layout;
  out.width = pixels.rgb.width;
  out.height = pixels.rgb.height;
  try {
    auto& samples = out.samples.emplace<SampleVec<uint8_t>>(n);
    if (n != 0) std::memcpy(samples.data(), pixels.rgb.pixels, n);
  } catch (const std::bad_alloc&) {
    return fail(memory_limit_failure());
  }
  return out;
}

}  // namespace imgbind::codec
