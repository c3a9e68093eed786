/*
 * Compresses a JPEG in one of two ways: compress_jpeg either transcodes its coefficients without
 * loss or has reencode decode the pixels and encode them at the requested quality. The variant it
 * returns records which path ran, and with it who holds the bytes: a vector or the transcode
 * state.
 */
#include "jpeg/compress.h"

#include <string>

#include "codec/decode.h"
#include "codec/encoders.h"

namespace imgbind::jpeg {

namespace {

// Decodes and encodes again at `quality`: only the pixels travel, no marker of the input.
Result<std::vector<uint8_t>> reencode(std::span<const uint8_t> input, uint32_t quality) {
  auto image = codec::decode_image_from_memory(input, SourceFormat::Jpeg, codec::Limits{});
  if (!image.ok()) {
    // A failed decode is reported as InvalidArg, because the input is at issue; a failed encode
    // below gives GenericFailure.
    return fail(Error{Status::InvalidArg, "Load input jpeg image failed " + image.error().text});
  }
  std::vector<uint8_t> out;
  // Only a starting size to save reallocations; the vector can still grow beyond it.
  out.reserve(input.size());
  auto encoder = codec::create_jpeg_encoder(out, quality);
  auto encoded = codec::encode_jpeg_image(encoder, image.value());
  if (!encoded.ok()) {
    return fail(Error{Status::GenericFailure,
                      "Encode image from input jpeg failed " + encoded.error().text});
  }
  return out;
}

}  // namespace

Result<JpegCompressOutput> compress_jpeg(std::span<const uint8_t> input,
                                         std::optional<uint32_t> quality,
                                         std::optional<bool> optimize_scans) {
  if (!quality || *quality == 100) {
    IMGBIND_ASSIGN_OR_RETURN(TranscodedJpeg transcoded,
                             transcode_jpeg_lossless(input, optimize_scans));
    return JpegCompressOutput(std::move(transcoded));
  }
  // optimize_scans is not passed on, so it has no effect on this path.
  IMGBIND_ASSIGN_OR_RETURN(std::vector<uint8_t> bytes, reencode(input, *quality));
  return JpegCompressOutput(std::move(bytes));
}

}  // namespace imgbind::jpeg
