/*
 * Turns a DDS file into 8-bit samples. The header is parsed first, then the image is allocated
 * under the limits, and finally one of two readers fills it: one for compressed blocks, one for
 * pixels described by bit masks. Each reader checks the whole data range before its loop, so the
 * loops step through the source without further bounds checks.
 */
#include <algorithm>

#include "codec/byte_io.h"
#include "codec/dds/bc7_block.h"
#include "codec/dds/block_decode.h"
#include "codec/dds/dds_header.h"
#include "codec/decoders.h"
#include "common/checked_math.h"

namespace imgbind::codec {

namespace {

using dds::DdsHeader;
using dds::Encoding;

ImageError truncated() { return decoding_error(SourceFormat::Dds, "unexpected end of data"); }

VoidResult<ImageError> read_blocks(std::span<const uint8_t> bytes, const DdsHeader& header,
                                   uint8_t* out) {
  const unsigned block_bytes = header.encoding == Encoding::Bc1 ? 8 : 16;
  // Rounds up in 64 bits, so a partial block at the edge counts and a width near the 32-bit
  // maximum cannot wrap. A width of 5 needs 2 blocks.
  const uint64_t blocks_x = (uint64_t{header.width} + 3) / 4;
  const uint64_t blocks_y = (uint64_t{header.height} + 3) / 4;
  const auto size = checked_mul(blocks_x, blocks_y, block_bytes);
  if (!size || !fits(bytes, header.data_offset, *size)) return fail(truncated());
  const auto decode = header.encoding == Encoding::Bc1   ? dds::decode_bc1_block
                      : header.encoding == Encoding::Bc2 ? dds::decode_bc2_block
                      : header.encoding == Encoding::Bc3 ? dds::decode_bc3_block
                                                         : dds::decode_bc7_block;
  const uint8_t* block = bytes.data() + header.data_offset;
  dds::BlockPixels pixels;
  for (uint64_t by = 0; by < blocks_y; ++by) {
    for (uint64_t bx = 0; bx < blocks_x; ++bx, block += block_bytes) {
      decode(block, pixels);
      // Every block decodes to 4×4 pixels, but the image may end inside it. The clamps drop the
      // surplus rows and columns, which would otherwise land in the next row or past the buffer.
      for (uint64_t y = by * 4; y < std::min<uint64_t>(by * 4 + 4, header.height); ++y) {
        for (uint64_t x = bx * 4; x < std::min<uint64_t>(bx * 4 + 4, header.width); ++x) {
          const auto& px = pixels[(y - by * 4) * 4 + (x - bx * 4)];
          // Four bytes per pixel are written, which relies on block formats being given the Rgba8
          // layout by the header reader.
          std::copy(px.begin(), px.end(), out + (y * header.width + x) * 4);
        }
      }
    }
  }
  return Unit{};
}

// Assembles a little-endian word from exactly `bytes` bytes, so a 24-bit pixel at the end of the
// data is not read past. Bytes 11 22 33 (hex) give 0x332211.
uint32_t load_word(const uint8_t* p, unsigned bytes) {
  uint32_t word = 0;
  for (unsigned i = 0; i < bytes; ++i) word |= uint32_t{p[i]} << (8 * i);
  return word;
}

VoidResult<ImageError> read_masked(std::span<const uint8_t> bytes, const DdsHeader& header,
                                   uint8_t* out) {
  const unsigned pixel_bytes = header.bit_count / 8;
  const uint64_t pixel_count = uint64_t{header.width} * header.height;
  const auto size = checked_mul(pixel_count, pixel_bytes);
  if (!size || !fits(bytes, header.data_offset, *size)) return fail(truncated());
  // The masks that fill the output's channels, in the output's order.
  const auto& m = header.masks;
  const ChannelMask* channels[4] = {&m[0], &m[1], &m[2], &m[3]};
  const unsigned count = channel_count(header.layout);
  // Grey with alpha has two output channels, but its alpha mask sits in slot 3, so the second
  // output is redirected there.
  if (header.layout == ColorType::La8) channels[1] = &m[3];
  const uint8_t* src = bytes.data() + header.data_offset;
  for (uint64_t i = 0; i < pixel_count; ++i, src += pixel_bytes) {
    const uint32_t word = load_word(src, pixel_bytes);
    for (unsigned c = 0; c < count; ++c) *out++ = channels[c]->extract(word);
  }
  return Unit{};
}

}  // namespace

CodecResult<DecodedImage> decode_dds(std::span<const uint8_t> bytes, Limits& limits) {
  IMGBIND_ASSIGN_OR_RETURN(const DdsHeader header, dds::read_dds_header(bytes));
  IMGBIND_ASSIGN_OR_RETURN(DecodedImage image,
                           allocate_image(header.layout, header.width, header.height, limits));
  // The header reader only produces 8-bit layouts, so the samples are expected to be held as
  // bytes.
  uint8_t* out = std::get<SampleVec<uint8_t>>(image.samples).data();
  IMGBIND_RETURN_IF_ERROR(header.encoding == Encoding::Masked ? read_masked(bytes, header, out)
                                                              : read_blocks(bytes, header, out));
  return image;
}

}  // namespace imgbind::codec
