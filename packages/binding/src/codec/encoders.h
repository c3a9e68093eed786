#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codec/encoded_output.h"
#include "codec/image_error.h"
#include "common/image.h"
#include "common/options.h"
#include "common/result.h"

namespace imgbind::codec {

// The codec's small encoders, one per container format, each in its format's folder
// under codec/. Each appends one image to `out`; `bytes` are exactly width × height
// pixels of `color`, 16-bit samples in native byte order. Each checks its own refusals
// first, in the order its format states them.
CodecResult<Unit> encode_bmp(std::vector<uint8_t>& out, std::span<const uint8_t> bytes,
                             uint32_t width, uint32_t height, ColorType color);
CodecResult<Unit> encode_ico(std::vector<uint8_t>& out, std::span<const uint8_t> bytes,
                             uint32_t width, uint32_t height, ColorType color);
CodecResult<Unit> encode_tiff(std::vector<uint8_t>& out, std::span<const uint8_t> bytes,
                              uint32_t width, uint32_t height, ColorType color);
CodecResult<Unit> encode_pnm(std::vector<uint8_t>& out, std::span<const uint8_t> bytes,
                             uint32_t width, uint32_t height, ColorType color);
CodecResult<Unit> encode_tga(std::vector<uint8_t>& out, std::span<const uint8_t> bytes,
                             uint32_t width, uint32_t height, ColorType color);

// The size check every encoder makes once its refusals are done.
CodecResult<Unit> check_pixel_count(std::span<const uint8_t> bytes, uint32_t width, uint32_t height,
                                    ColorType color);

// The JPEG encoder of the codec: quality already narrowed to 1..100.
struct JpegEncoder {
  std::vector<uint8_t>* out = nullptr;
  int quality = 0;
};

// Keeps the low 8 bits of `quality`; 0 becomes 1, above 100 becomes 100.
JpegEncoder create_jpeg_encoder(std::vector<uint8_t>& out, uint32_t quality);
// Baseline, JFIF, YCbCr without chroma subsampling; pixels read as 8-bit, alpha ignored.
CodecResult<Unit> encode_jpeg_image(JpegEncoder& encoder, const DecodedImage& image);

// The WebP and AVIF encoders hand over the library's own buffer, and their refusals are
// already the caller's final errors.

// Lossy WebP at `quality`, unclamped; a libwebp failure gives a null output.
Result<EncodedOutput> encode_webp(const DecodedImage& image, uint32_t quality);
// Lossless WebP of Rgb8 and Rgba8; a libwebp failure gives a null output.
Result<EncodedOutput> encode_webp_lossless(const DecodedImage& image);

// The libavif encoder settings that a config (or its absence) selects.
struct AvifSettings {
  int quality = 80;
  int alpha_quality = 90;
  int speed = 5;
  int threads = 1;
  ChromaSubsampling subsampling = ChromaSubsampling::Yuv444;
};
AvifSettings avif_settings(const std::optional<AvifConfig>& config);
// libavif 0.11 takes quantizers, 0 (best) to 63, instead of a quality.
int avif_quantizer(int quality);
Result<EncodedOutput> encode_avif(const DecodedImage& image,
                                  const std::optional<AvifConfig>& config);

}  // namespace imgbind::codec
