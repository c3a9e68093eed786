#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codec/image_error.h"
#include "common/image.h"

namespace imgbind::transformer {

// The codec's small encoders. Each appends one image to `out`; `bytes` are exactly
// width × height pixels of `color`, 16-bit samples in native byte order. Each checks its
// own refusals first, in the order its format states them.
codec::CodecResult<Unit> encode_bmp(std::vector<uint8_t>& out, std::span<const uint8_t> bytes,
                                    uint32_t width, uint32_t height, ColorType color);
codec::CodecResult<Unit> encode_ico(std::vector<uint8_t>& out, std::span<const uint8_t> bytes,
                                    uint32_t width, uint32_t height, ColorType color);
codec::CodecResult<Unit> encode_tiff(std::vector<uint8_t>& out, std::span<const uint8_t> bytes,
                                     uint32_t width, uint32_t height, ColorType color);
codec::CodecResult<Unit> encode_pnm(std::vector<uint8_t>& out, std::span<const uint8_t> bytes,
                                    uint32_t width, uint32_t height, ColorType color);
codec::CodecResult<Unit> encode_tga(std::vector<uint8_t>& out, std::span<const uint8_t> bytes,
                                    uint32_t width, uint32_t height, ColorType color);

// Dispatches to the encoder of `format`; formats without one (Farbfeld among them) fail
// with the codec's unsupported-format text.
codec::CodecResult<Unit> encode_image_to_format(std::vector<uint8_t>& out,
                                                std::span<const uint8_t> bytes, uint32_t width,
                                                uint32_t height, ColorType color,
                                                SourceFormat format);

// The size check every encoder makes once its refusals are done.
codec::CodecResult<Unit> check_pixel_count(std::span<const uint8_t> bytes, uint32_t width,
                                           uint32_t height, ColorType color);

}  // namespace imgbind::transformer
