/*
 * Encodes a decoded image as an AVIF file with libavif. The caller's config is first reduced to
 * settings within fixed ranges, which go onto the encoder. The samples then become an avifImage,
 * by colour conversion or, for one byte a pixel, by plain copy. The encoder writes that image to a
 * buffer which the returned output carries on. Failures of libavif come back as an error with its
 * result number.
 */
#include <avif/avif.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "codec/encoders.h"
#include "codec/rgb8_rows.h"

namespace imgbind::codec {

namespace {

// libaom fails when asked for more threads than this.
constexpr uint32_t kMaxThreads = 64;

struct EncoderDeleter {
  void operator()(avifEncoder* e) const { avifEncoderDestroy(e); }
};
struct ImageDeleter {
  void operator()(avifImage* i) const { avifImageDestroy(i); }
};
using AvifImagePtr = std::unique_ptr<avifImage, ImageDeleter>;

Error avif_error_text(avifResult result) {
  return Error{Status::InvalidArg, "libavif error: " + std::to_string(static_cast<int>(result))};
}

// The cap comes before the narrowing to 32 bits; sysconf's -1 on failure counts as one processor.
uint32_t configured_processors() {
  const long n = sysconf(_SC_NPROCESSORS_CONF);
  return n < 2 ? 1 : static_cast<uint32_t>(std::min<long>(n, kMaxThreads));
}

avifPixelFormat pixel_format(ChromaSubsampling subsampling) {
  switch (subsampling) {
    case ChromaSubsampling::Yuv422:
      return AVIF_PIXEL_FORMAT_YUV422;
    case ChromaSubsampling::Yuv420:
      return AVIF_PIXEL_FORMAT_YUV420;
    case ChromaSubsampling::Yuv400:
      return AVIF_PIXEL_FORMAT_YUV400;
    default:
      return AVIF_PIXEL_FORMAT_YUV444;
  }
}

// `rgb` only borrows `bytes`: the const_cast is needed because the struct's pointer is mutable,
// while avifImageRGBToYUV just reads through it. Rows are tightly packed, so 5 RGBA pixels take 20
// bytes.
Result<AvifImagePtr> make_rgb_image(std::span<const uint8_t> bytes, uint32_t width, uint32_t height,
                                    avifPixelFormat format, bool alpha) {
  avifRGBImage rgb;
  // Zeroing leaves the fields not set below, such as the alpha flags, at their off values.
  std::memset(&rgb, 0, sizeof(rgb));
  rgb.width = width;
  rgb.height = height;
  rgb.depth = 8;
  rgb.format = alpha ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
  rgb.chromaUpsampling = AVIF_CHROMA_UPSAMPLING_BILINEAR;
  rgb.chromaDownsampling = AVIF_CHROMA_DOWNSAMPLING_BEST_QUALITY;
  rgb.pixels = const_cast<uint8_t*>(bytes.data());
  rgb.rowBytes = width * (alpha ? 4u : 3u);

  AvifImagePtr image(avifImageCreate(width, height, 8, format));
  if (!image) return fail(avif_error_text(AVIF_RESULT_OUT_OF_MEMORY));
  avifResult result = avifImageAllocatePlanes(image.get(), AVIF_PLANES_YUV);
  if (result == AVIF_RESULT_OK) result = avifImageRGBToYUV(image.get(), &rgb);
  if (result != AVIF_RESULT_OK) return fail(avif_error_text(result));
  return image;
}

Result<AvifImagePtr> make_gray_image(std::span<const uint8_t> bytes, uint32_t width,
                                     uint32_t height) {
  AvifImagePtr image(avifImageCreate(width, height, 8, AVIF_PIXEL_FORMAT_YUV400));
  if (!image) return fail(avif_error_text(AVIF_RESULT_OUT_OF_MEMORY));
  const avifResult result = avifImageAllocatePlanes(image.get(), AVIF_PLANES_YUV);
  if (result != AVIF_RESULT_OK) return fail(avif_error_text(result));
  // Copied row by row because libavif's rows may be longer than `width`, while the source rows
  // follow each other without a gap.
  for (uint32_t y = 0; y < height && width != 0; ++y) {
    std::memcpy(image->yuvPlanes[AVIF_CHAN_Y] + y * image->yuvRowBytes[AVIF_CHAN_Y],
                bytes.data() + static_cast<size_t>(y) * width, width);
  }
  return image;
}

// The byte count decides the form, with the products wrapping at 32 bits.
Result<AvifImagePtr> make_avif_image(std::span<const uint8_t> bytes, uint32_t width,
                                     uint32_t height, avifPixelFormat format) {
  // For 2 x 2 pixels, 12 bytes mean RGB, 16 RGBA and 4 grey. An empty image matches the RGB test
  // first. Grey ignores `format`, having no chroma to subsample.
  const uint64_t n = bytes.size();
  const uint32_t pixels = width * height;
  if (n == static_cast<uint32_t>(pixels * 3u)) {
    return make_rgb_image(bytes, width, height, format, false);
  }
  if (n == static_cast<uint32_t>(pixels * 4u)) {
    return make_rgb_image(bytes, width, height, format, true);
  }
  if (n == pixels) return make_gray_image(bytes, width, height);
  return fail(Error{Status::InvalidArg, "unsupported image type"});
}

void apply(avifEncoder& encoder, const AvifSettings& settings) {
  encoder.maxThreads = settings.threads;
  encoder.speed = settings.speed;
  // Equal minimum and maximum pin the quantizer, so the quality setting alone decides it.
  encoder.minQuantizer = encoder.maxQuantizer = avif_quantizer(settings.quality);
  encoder.minQuantizerAlpha = encoder.maxQuantizerAlpha = avif_quantizer(settings.alpha_quality);
}

Result<AvifImagePtr> image_for(const DecodedImage& image, avifPixelFormat format) {
  if (image.layout == ColorType::Rgb8 || image.layout == ColorType::Rgba8) {
    // Handed over whole, surplus samples included: those make the count match no form.
    const std::span<const uint8_t> samples(static_cast<const uint8_t*>(image.data()),
                                           image.byte_size());
    return make_avif_image(samples, image.width, image.height, format);
  }
  // `rgb` has to live until make_avif_image returns; after that the image's planes hold their own
  // copy. A failed conversion is reported as libavif's out-of-memory result.
  auto rgb = read_rgb8_image(image);
  if (!rgb.ok()) return fail(avif_error_text(AVIF_RESULT_OUT_OF_MEMORY));
  return make_avif_image(*rgb, image.width, image.height, format);
}

}  // namespace

// Maps quality 0..100 to libavif's reversed 63..0 scale, where 0 is the finest; adding 50 rounds
// to the nearest step. Quality 80 gives (20 * 63 + 50) / 100 = 13.
int avif_quantizer(int quality) { return ((100 - quality) * 63 + 50) / 100; }

AvifSettings avif_settings(const std::optional<AvifConfig>& config) {
  const AvifConfig c = config.value_or(AvifConfig{});
  AvifSettings s;
  // Only the low byte counts, and it is capped afterwards: 200 becomes 100, but 300 becomes 44.
  // Absent values keep the defaults of AvifSettings.
  if (c.quality) s.quality = static_cast<int>(std::min(*c.quality & 0xFFu, 100u));
  if (c.alpha_quality) s.alpha_quality = static_cast<int>(std::min(*c.alpha_quality & 0xFFu, 100u));
  if (c.speed) s.speed = static_cast<int>(std::min(*c.speed & 0xFFu, 10u));
  // An explicit 0 becomes one thread; only an absent value asks for the processor count.
  const uint32_t threads = c.threads ? *c.threads : configured_processors();
  s.threads = static_cast<int>(std::clamp(threads, 1u, kMaxThreads));
  s.subsampling = c.chroma_subsampling.value_or(ChromaSubsampling::Yuv444);
  return s;
}

Result<EncodedOutput> encode_avif(const DecodedImage& image,
                                  const std::optional<AvifConfig>& config) {
  std::unique_ptr<avifEncoder, EncoderDeleter> encoder(avifEncoderCreate());
  if (!encoder) return fail(avif_error_text(AVIF_RESULT_OUT_OF_MEMORY));
  const AvifSettings settings = avif_settings(config);
  apply(*encoder, settings);
  IMGBIND_ASSIGN_OR_RETURN(AvifImagePtr avif, image_for(image, pixel_format(settings.subsampling)));

  // The buffer is separate from the encoder and the image, so both can go before it is used. It is
  // freed here on failure only; on success it passes to the EncodedOutput.
  avifRWData output = AVIF_DATA_EMPTY;
  const avifResult result = avifEncoderWrite(encoder.get(), avif.get(), &output);
  avif.reset();
  encoder.reset();
  if (result != AVIF_RESULT_OK) {
    avifRWDataFree(&output);
    return fail(avif_error_text(result));
  }
  return EncodedOutput::from_avif(output);
}

}  // namespace imgbind::codec
