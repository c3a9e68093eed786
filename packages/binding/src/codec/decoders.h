#pragma once

#include <cstdint>
#include <span>

#include "codec/image_error.h"
#include "common/image.h"

namespace imgbind::codec {

// One decoder per container format, each in its own folder under codec/. Each reads its
// header first, computes the decoded size in checked 64-bit arithmetic and reserves it
// from `limits` (allocate_image does both) before any pixel buffer exists, and reports
// its own failures as decoding_error(format, "...").
CodecResult<DecodedImage> decode_png(std::span<const uint8_t> bytes, Limits& limits);
CodecResult<DecodedImage> decode_jpeg(std::span<const uint8_t> bytes, Limits& limits);
CodecResult<DecodedImage> decode_webp(std::span<const uint8_t> bytes, Limits& limits);
CodecResult<DecodedImage> decode_pnm(std::span<const uint8_t> bytes, Limits& limits);
CodecResult<DecodedImage> decode_tiff(std::span<const uint8_t> bytes, Limits& limits);
CodecResult<DecodedImage> decode_dds(std::span<const uint8_t> bytes, Limits& limits);
CodecResult<DecodedImage> decode_bmp(std::span<const uint8_t> bytes, Limits& limits);
CodecResult<DecodedImage> decode_ico(std::span<const uint8_t> bytes, Limits& limits);
CodecResult<DecodedImage> decode_hdr(std::span<const uint8_t> bytes, Limits& limits);

}  // namespace imgbind::codec
