/*
 * Turns a finished working image into output bytes by visiting the OutputFormat variant with
 * Dispatch, which picks one call per alternative. PNG, JPEG and the small formats fill a local
 * vector that EncodedOutput then takes over, and their codec failures are rewritten into an Error
 * that names the step. Raw pixels skip encoding: encode_output copies them because it may only
 * read the image, while raw_pixels_of first tries to hand over the samples themselves.
 */
#include "transformer/encode/encode_step.h"

#include <new>
#include <string>
#include <vector>

#include "codec/encode.h"
#include "codec/encoders.h"
#include "codec/png/write/png_encode.h"
#include "codec/rgb8_rows.h"
#include "common/prefault.h"

namespace imgbind::transformer {

namespace {

Result<EncodedOutput> encode_png(const DecodedImage& image, const output::Png& options) {
  std::vector<uint8_t> out;
  auto pixels = codec::pixel_bytes(image);
  // Getting the pixel bytes can fail before any encoding; this carries the same prefix as an
  // encoder failure, so both read as one kind of PNG error.
  if (!pixels.ok()) return fail(png_encode_error(std::move(pixels).error()));
  auto written =
      codec::encode_png_image(out, options.compression_type.value_or(CompressionType::Default),
                              options.filter_type.value_or(FilterType::NoFilter), *pixels,
                              image.width, image.height, image.layout);
  if (!written.ok()) return fail(png_encode_error(std::move(written).error()));
  return EncodedOutput::owned(std::move(out));
}

Result<EncodedOutput> encode_jpeg(const DecodedImage& image, const output::Jpeg& options) {
  std::vector<uint8_t> out;
  codec::JpegEncoder encoder = codec::create_jpeg_encoder(out, options.quality);
  auto written = codec::encode_jpeg_image(encoder, image);
  if (!written.ok()) return fail(jpeg_encode_error(std::move(written).error()));
  return EncodedOutput::owned(std::move(out));
}

Result<EncodedOutput> encode_lossless_checked(const DecodedImage& image) {
  IMGBIND_ASSIGN_OR_RETURN(EncodedOutput out, codec::encode_webp_lossless(image));
  // A successful result can still hold no bytes, which becomes an error here. The number in the
  // text is the byte size of the source image, not of the output.
  if (out.data() == nullptr) {
    return fail(Error{Status::GenericFailure,
                      "Encode lossless webp failed, " + std::to_string(image.byte_size())});
  }
  return out;
}

Result<EncodedOutput> encode_codec_format(const DecodedImage& image, SourceFormat format) {
  std::vector<uint8_t> out;
  auto pixels = codec::pixel_bytes(image);
  // A failure to get the pixels takes the place of the encoder's result, so both leave through the
  // one InvalidArg text below.
  auto written = pixels.ok() ? codec::encode_image_to_format(out, *pixels, image.width,
                                                             image.height, image.layout, format)
                             : codec::CodecResult<Unit>(pixels.take_failure());
  if (!written.ok()) {
    std::string text = "Encode to [";
    text += image_format_name(format);
    text += "] error ";
    text += std::move(written).error().text;
    return fail(Error{Status::InvalidArg, std::move(text)});
  }
  return EncodedOutput::owned(std::move(out));
}

Result<EncodedOutput> copy_samples(const DecodedImage& image) {
  const std::span bytes(static_cast<const uint8_t*>(image.data()), image.byte_size());
  try {
    return EncodedOutput::owned(prefaulted_copy<std::vector<uint8_t>>(bytes));
  } catch (const std::bad_alloc&) {
    // Running out of memory for the copy is reported as an error value instead of an exception.
    return fail(Error{Status::GenericFailure, "Memory limit exceeded"});
  }
}

// std::visit needs an overload for every alternative, so a new OutputFormat record without one
// here does not compile.
struct Dispatch {
  const DecodedImage& image;

  Result<EncodedOutput> operator()(const output::Png& o) const { return encode_png(image, o); }
  Result<EncodedOutput> operator()(const output::Jpeg& o) const { return encode_jpeg(image, o); }
  Result<EncodedOutput> operator()(const output::Webp& o) const {
    return codec::encode_webp(image, o.quality);
  }
  Result<EncodedOutput> operator()(const output::WebpLossless&) const {
    return encode_lossless_checked(image);
  }
  Result<EncodedOutput> operator()(const output::Avif& o) const {
    return codec::encode_avif(image, o.config);
  }
  Result<EncodedOutput> operator()(const output::Bmp&) const {
    return encode_codec_format(image, SourceFormat::Bmp);
  }
  Result<EncodedOutput> operator()(const output::Ico&) const {
    return encode_codec_format(image, SourceFormat::Ico);
  }
  Result<EncodedOutput> operator()(const output::Tiff&) const {
    return encode_codec_format(image, SourceFormat::Tiff);
  }
  Result<EncodedOutput> operator()(const output::Pnm&) const {
    return encode_codec_format(image, SourceFormat::Pnm);
  }
  Result<EncodedOutput> operator()(const output::Tga&) const {
    return encode_codec_format(image, SourceFormat::Tga);
  }
  // The codec has no encoder for this format, so this request ends in the InvalidArg error with
  // the unsupported-format text inside.
  Result<EncodedOutput> operator()(const output::Farbfeld&) const {
    return encode_codec_format(image, SourceFormat::Farbfeld);
  }
  Result<EncodedOutput> operator()(const output::RawPixels&) const { return copy_samples(image); }
};

}  // namespace

Error png_encode_error(codec::ImageError error) {
  return Error{Status::GenericFailure, "Encode output png failed " + std::move(error.text)};
}

Error jpeg_encode_error(codec::ImageError error) {
  return Error{Status::GenericFailure, "Encode output jpeg failed " + std::move(error.text)};
}

Result<EncodedOutput> encode_output(const DecodedImage& image, const OutputFormat& format) {
  return std::visit(Dispatch{image}, format);
}

Result<EncodedOutput> raw_pixels_of(DecodedImage image) {
  const size_t size = image.byte_size();
  const size_t held =
      std::visit([](const auto& v) { return v.capacity() * sizeof(v[0]); }, image.samples);
  // Room left by dropped surplus samples would stay allocated as long as the Buffer.
  const bool spare_is_large = held - size >= (size_t{1} << 20) && held - size >= size / 2;
  // Both limits must be reached to force a copy: 1 MiB of pixels in a 2 MiB allocation is copied
  // (1 MiB spare, over half the size), 10 MiB in 12 MiB is handed over (2 MiB spare, under 5 MiB).
  // An empty image takes the copy path too.
  if (size > 0 && !spare_is_large) {
    if (auto out = EncodedOutput::from_samples(std::move(image))) return std::move(*out);
  }
  return copy_samples(image);
}

}  // namespace imgbind::transformer
