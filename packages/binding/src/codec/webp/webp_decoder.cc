/*
 * Decodes a WebP image into an RGB or RGBA buffer, taking only the first frame of an animation.
 * decode_webp reads the bitstream features first: a still image is decoded over the whole buffer,
 * while an animation goes to decode_first_frame, which finds the frame with the demuxer and places
 * it on the canvas. Both describe their destination as a Target and share decode_into, which has
 * libwebp write there directly.
 */
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "codec/decoders.h"

namespace imgbind::codec {

namespace {

const char* status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "invalid bitstream";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "unsupported feature";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "not enough data";
    default:
      return "decoding failed";
  }
}

ImageError webp_error(VP8StatusCode status) {
  return decoding_error(SourceFormat::WebP, status_text(status));
}

// Where one decoded bitstream lands: a rectangle of an image buffer that it fills in full.
struct Target {
  uint8_t* first_pixel;
  size_t size;  // bytes from first_pixel to the end of the buffer
  // Bytes from one image row to the next, which for a frame is the canvas row and not the frame's
  // own.
  int stride;
  // Selects four or three bytes per pixel, so it must agree with the image's layout.
  bool alpha;
};

// Decodes straight into the image buffer; libwebp checks that the rectangle fits.
CodecResult<Unit> decode_into(const uint8_t* data, size_t size, const Target& target) {
  WebPDecoderConfig config;
  // Initialisation fails when the library's ABI version does not match the header.
  if (!WebPInitDecoderConfig(&config)) return fail(webp_error(VP8_STATUS_INVALID_PARAM));
  config.output.colorspace = target.alpha ? MODE_RGBA : MODE_RGB;
  // Makes libwebp write to the given memory instead of allocating its own, which is also why
  // freeing the output buffer below leaves the pixels alone.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = target.first_pixel;
  config.output.u.RGBA.stride = target.stride;
  config.output.u.RGBA.size = target.size;
  const VP8StatusCode status = WebPDecode(data, size, &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return fail(webp_error(status));
  return Unit{};
}

Target whole_image(DecodedImage& image) {
  const std::span<uint8_t> buffer = image_bytes(image);
  const unsigned bpp = bytes_per_pixel(image.layout);
  // A WebP canvas is at most 2^24 pixels wide, so a row of four-byte pixels fits an int.
  return {buffer.data(), buffer.size(), static_cast<int>(image.width * bpp),
          has_alpha(image.layout)};
}

struct DemuxDeleter {
  void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};

// The first frame of an animation, drawn at its offset on the canvas; what it leaves
// uncovered is transparent, as the canvas starts before the first frame.
CodecResult<DecodedImage> decode_first_frame(std::span<const uint8_t> bytes, bool alpha,
                                             Limits& limits) {
  // The demuxer refers to these bytes without copying them, so they must stay valid while it is in
  // use.
  const WebPData data{bytes.data(), bytes.size()};
  std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&data));
  if (!demux) return fail(decoding_error(SourceFormat::WebP, "invalid animation container"));
  WebPIterator frame;
  // Frame numbers start at 1; 0 would ask for the last frame.
  if (!WebPDemuxGetFrame(demux.get(), 1, &frame)) {
    return fail(decoding_error(SourceFormat::WebP, "animation without frames"));
  }
  const uint32_t canvas_w = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
  const uint32_t canvas_h = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
  // True only when the frame occupies the entire canvas, in which case nothing needs clearing.
  const bool covers = frame.x_offset == 0 && frame.y_offset == 0 &&
                      uint32_t(frame.width) == canvas_w && uint32_t(frame.height) == canvas_h;
  // The fragment points into the input bytes and the other values are copied, so the iterator can
  // be released here, ahead of the error returns below.
  const WebPData fragment = frame.fragment;
  const uint64_t x = uint32_t(frame.x_offset), y = uint32_t(frame.y_offset);
  const int frame_w = frame.width, frame_h = frame.height;
  WebPDemuxReleaseIterator(&frame);
  // The frame must fill its rectangle, or part of the canvas would stay unwritten.
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(fragment.bytes, fragment.size, &features);
  if (status != VP8_STATUS_OK) return fail(webp_error(status));
  if (features.width != frame_w || features.height != frame_h) {
    return fail(decoding_error(SourceFormat::WebP, "frame size does not match its bitstream"));
  }

  // An opaque frame that leaves part of the canvas bare still needs an alpha channel to show that
  // part as transparent.
  const ColorType layout = alpha || !covers ? ColorType::Rgba8 : ColorType::Rgb8;
  IMGBIND_ASSIGN_OR_RETURN(DecodedImage image, allocate_image(layout, canvas_w, canvas_h, limits));
  Target target = whole_image(image);
  // Has to precede decoding, which writes the frame's rectangle only.
  if (!covers) std::fill_n(target.first_pixel, target.size, uint8_t{0});
  // On an Rgba8 canvas 100 pixels wide, a frame at x 10, y 2 starts at byte (2 * 100 + 10) * 4 =
  // 840.
  const uint64_t offset = (y * canvas_w + x) * bytes_per_pixel(layout);
  // Checked before the subtraction, which would otherwise wrap the remaining size.
  if (offset >= target.size)
    return fail(decoding_error(SourceFormat::WebP, "frame outside canvas"));
  target.first_pixel += offset;
  // The size shrinks with the moved start while the stride stays that of the canvas, so libwebp's
  // bounds check still ends at the buffer's end.
  target.size -= offset;
  IMGBIND_RETURN_IF_ERROR(decode_into(fragment.bytes, fragment.size, target));
  return image;
}

}  // namespace

CodecResult<DecodedImage> decode_webp(std::span<const uint8_t> bytes, Limits& limits) {
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (status != VP8_STATUS_OK) return fail(webp_error(status));
  // Animations branch off here because their frames sit inside a container that needs the demuxer;
  // the alpha flag is handed on to choose the canvas layout.
  if (features.has_animation) return decode_first_frame(bytes, features.has_alpha, limits);

  const ColorType layout = features.has_alpha ? ColorType::Rgba8 : ColorType::Rgb8;
  IMGBIND_ASSIGN_OR_RETURN(DecodedImage image, allocate_image(layout, uint32_t(features.width),
                                                              uint32_t(features.height), limits));
  IMGBIND_RETURN_IF_ERROR(decode_into(bytes.data(), bytes.size(), whole_image(image)));
  return image;
}

}  // namespace imgbind::codec
