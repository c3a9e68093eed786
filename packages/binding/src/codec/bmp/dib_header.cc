/*
 * Turns the header bytes of a bitmap into a checked DibInfo, so that the pixel decoder need not
 * look at the header again. read_dib_header drives the work: it loads the raw fields, checks
 * planes, size, compression and bit count, and then reads either the channel masks or the palette,
 * both of which rely on a valid bit count. The start of the pixel array moves forward as the
 * header, stored masks and palette are passed. The first check that fails ends the parse with an
 * error.
 */
#include <algorithm>
#include <array>
#include <cstdlib>

#include "codec/bmp/dib.h"
#include "codec/byte_io.h"

namespace imgbind::codec::dib {

namespace {

constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;

// Header fields as stored, widened where needed: width and height are 64-bit so that the core
// header's unsigned 16-bit and the later headers' signed 32-bit values both fit, and so that the
// height can be negated without overflow.
struct RawHeader {
  uint32_t size = 0;
  int64_t width = 0;
  int64_t height = 0;
  uint16_t planes = 0;
  uint16_t bit_count = 0;
  uint32_t compression = 0;
  uint32_t colors_used = 0;
};

bool known_header_size(uint32_t size) {
  return size == kCoreHeaderSize || size == kInfoHeaderSize || size == 52 || size == 56 ||
         size == 108 || size == 124;
}

// Checks the range twice: first the four bytes of the size field, then the whole size they
// announce. After that the fixed field offsets below need no checks of their own, and neither do
// masks stored inside the header.
CodecResult<RawHeader> read_raw_header(std::span<const uint8_t> bytes, size_t offset,
                                       SourceFormat format) {
  if (!fits(bytes, offset, 4)) return fail(decoding_error(format, "truncated header"));
  RawHeader raw;
  raw.size = load_u32le(bytes.data() + offset);
  // Tested before known_header_size(), which would also refuse these two sizes but report them as
  // invalid instead of unsupported.
  if (raw.size == 16 || raw.size == 64) {
    return fail(unsupported_feature_error(format, "OS/2 2.x bitmap header"));
  }
  if (!known_header_size(raw.size)) return fail(decoding_error(format, "invalid header size"));
  if (!fits(bytes, offset, raw.size)) return fail(decoding_error(format, "truncated header"));
  const uint8_t* p = bytes.data() + offset;
  // The core header has no compression or colour count, so both stay 0: uncompressed, with a full
  // palette. Its height is unsigned, so such a bitmap is never top-down.
  if (raw.size == kCoreHeaderSize) {
    raw.width = load_u16le(p + 4);
    raw.height = load_u16le(p + 6);
    raw.planes = load_u16le(p + 8);
    raw.bit_count = load_u16le(p + 10);
    return raw;
  }
  raw.width = load_i32le(p + 4);
  raw.height = load_i32le(p + 8);
  raw.planes = load_u16le(p + 12);
  raw.bit_count = load_u16le(p + 14);
  raw.compression = load_u32le(p + 16);
  raw.colors_used = load_u32le(p + 32);
  return raw;
}

bool valid_bit_count(uint16_t bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Accepts a compression only together with a bit count and row order that the pixel decoder
// handles. Values outside the enum match no case and reach the error at the end.
VoidResult<ImageError> check_compression(const RawHeader& raw, Container container, bool top_down,
                                         SourceFormat format) {
  switch (static_cast<Compression>(raw.compression)) {
    case Compression::Rgb:
      return Unit{};
    case Compression::Rle8:
    case Compression::Rle4: {
      const unsigned bits = raw.compression == 1 ? 8 : 4;
      if (raw.bit_count != bits) return fail(decoding_error(format, "invalid compression"));
      if (container == Container::Icon) {
        return fail(unsupported_feature_error(format, "run-length encoded icon"));
      }
      // RleDecoder places its rows from the bottom up without looking at top_down, so this
      // combination must not get past here.
      if (top_down) return fail(decoding_error(format, "top-down run-length encoded bitmap"));
      return Unit{};
    }
    case Compression::Bitfields:
    case Compression::AlphaBitfields:
      if (raw.bit_count != 16 && raw.bit_count != 32) {
        return fail(decoding_error(format, "invalid compression"));
      }
      return Unit{};
    case Compression::Jpeg:
      return fail(unsupported_feature_error(format, "embedded JPEG"));
    case Compression::Png:
      return fail(unsupported_feature_error(format, "embedded PNG"));
  }
  return fail(decoding_error(format, "invalid compression"));
}

// Masks of 16- and 32-bit pixels: stored ones for the bitfield compressions (in the header
// from 52 bytes on, else after it), fixed ones otherwise. Sets `stored_bytes` to the mask
// bytes that follow the header.
CodecResult<std::array<uint32_t, 4>> raw_masks(std::span<const uint8_t> bytes, size_t offset,
                                               const RawHeader& raw, Container container,
                                               size_t& stored_bytes, SourceFormat format) {
  stored_bytes = 0;
  const auto compression = static_cast<Compression>(raw.compression);
  if (compression != Compression::Bitfields && compression != Compression::AlphaBitfields) {
    // Five bits per channel with the top bit unused: red in bits 10 to 14, green in 5 to 9, blue
    // in 0 to 4.
    if (raw.bit_count == 16) return std::array<uint32_t, 4>{0x7C00, 0x03E0, 0x001F, 0};
    const uint32_t alpha = container == Container::Icon ? 0xFF000000 : 0;
    return std::array<uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, alpha};
  }
  const unsigned count = compression == Compression::AlphaBitfields ? 4 : 3;
  // Masks start 40 bytes into the DIB in both cases: a longer header contains them there, while a
  // 40-byte header ends there and they come next.
  size_t at = offset + kInfoHeaderSize;
  if (raw.size == kInfoHeaderSize) {
    // 12 or 16 bytes. They lie outside the header size already checked, hence the range check of
    // their own.
    stored_bytes = count * 4;
    if (!fits(bytes, at, stored_bytes)) return fail(decoding_error(format, "truncated header"));
  }
  std::array<uint32_t, 4> masks{};
  // A 52-byte header has room for three masks and one of 56 bytes or more for four, so an alpha
  // mask in the longer ones is read even under plain Bitfields. A mask that is not read stays 0,
  // which means an absent channel.
  const unsigned in_header = raw.size == kInfoHeaderSize ? count : (raw.size >= 56 ? 4 : 3);
  for (unsigned i = 0; i < in_header; ++i) masks[i] = load_u32le(bytes.data() + at + 4 * i);
  return masks;
}

CodecResult<PixelMasks> pixel_masks(std::span<const uint8_t> bytes, size_t offset,
                                    const RawHeader& raw, Container container, size_t& stored_bytes,
                                    SourceFormat format) {
  IMGBIND_ASSIGN_OR_RETURN(const auto masks,
                           raw_masks(bytes, offset, raw, container, stored_bytes, format));
  auto out = make_pixel_masks(masks, raw.bit_count);
  // One or two absent colour channels are allowed and decode as 0; a bitmap with no colour channel
  // at all is refused.
  if (!out || (masks[0] | masks[1] | masks[2]) == 0) {
    return fail(decoding_error(format, "invalid bit masks"));
  }
  return *out;
}

// The palette of a bitmap of at most 8 bits per pixel; a BMP file's pixel offset may cut
// it shorter than the header says.
CodecResult<std::span<const uint8_t>> read_palette(std::span<const uint8_t> bytes, size_t start,
                                                   const RawHeader& raw, unsigned entry_size,
                                                   std::optional<uint64_t> pixel_offset,
                                                   SourceFormat format) {
  const uint64_t full = uint64_t{1} << raw.bit_count;
  if (raw.colors_used > full) return fail(decoding_error(format, "invalid palette size"));
  // A stored count of 0 stands for the full palette, 256 entries at 8 bits.
  uint64_t entries = raw.colors_used != 0 ? raw.colors_used : full;
  if (pixel_offset) {
    if (*pixel_offset < start) return fail(decoding_error(format, "invalid pixel data offset"));
    // Keeps the palette from running into the pixels. With the palette at 54, 4-byte entries and
    // pixels at 554, 500 / 4 leaves 125 entries even if the header says 256. Indices past the
    // shortened palette are refused when the pixels are read.
    entries = std::min<uint64_t>(entries, (*pixel_offset - start) / entry_size);
  }
  if (entries == 0) return fail(decoding_error(format, "missing palette"));
  if (!fits(bytes, start, entries * entry_size)) {
    return fail(decoding_error(format, "truncated palette"));
  }
  // A view into `bytes`, not a copy, so DibInfo must not outlive the input.
  return bytes.subspan(start, entries * entry_size);
}

}  // namespace

uint64_t dib_stride(uint32_t width, unsigned bit_count) {
  // Rounds each row up to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
  // = 4 words, so 16 bytes. The 64-bit product cannot wrap for any 32-bit width.
  return (uint64_t{width} * bit_count + 31) / 32 * 4;
}

CodecResult<DibInfo> read_dib_header(std::span<const uint8_t> bytes, size_t dib_offset,
                                     std::optional<uint64_t> pixel_offset, Container container,
                                     SourceFormat format) {
  IMGBIND_ASSIGN_OR_RETURN(const RawHeader raw, read_raw_header(bytes, dib_offset, format));
  if (raw.planes != 1) return fail(decoding_error(format, "invalid number of planes"));
  if (raw.width <= 0 || raw.height == 0) return fail(decoding_error(format, "invalid image size"));
  const bool top_down = raw.height < 0;
  // Runs before the bit count check so that embedded JPEG and PNG, for which the format allows a
  // bit count of 0, are reported as unsupported rather than invalid.
  IMGBIND_RETURN_IF_ERROR(check_compression(raw, container, top_down, format));
  if (!valid_bit_count(raw.bit_count)) return fail(decoding_error(format, "invalid bit count"));

  DibInfo info;
  info.width = static_cast<uint32_t>(raw.width);
  // The lowest 32-bit height, -2147483648, has the magnitude 2147483648, which still fits the
  // unsigned 32-bit field.
  const uint64_t rows = static_cast<uint64_t>(std::llabs(raw.height));
  info.height = static_cast<uint32_t>(container == Container::Icon ? rows / 2 : rows);
  // Halving makes this second check necessary: an icon with a stored height of 1 passes the first
  // one and ends up with no rows.
  if (info.height == 0) return fail(decoding_error(format, "invalid image size"));
  info.top_down = top_down;
  info.bit_count = raw.bit_count;
  info.compression = static_cast<Compression>(raw.compression);
  info.palette_entry_size = raw.size == kCoreHeaderSize ? 3 : 4;

  size_t after_header = dib_offset + raw.size;
  if (raw.bit_count == 16 || raw.bit_count == 32) {
    size_t stored = 0;
    IMGBIND_ASSIGN_OR_RETURN(info.masks,
                             pixel_masks(bytes, dib_offset, raw, container, stored, format));
    info.alpha = info.masks[3].present();
    // Non-zero only when masks follow a 40-byte header; without this step they would be taken for
    // pixels.
    after_header += stored;
  }
  size_t pixels = after_header;
  if (raw.bit_count <= 8) {
    IMGBIND_ASSIGN_OR_RETURN(
        info.palette,
        read_palette(bytes, after_header, raw, info.palette_entry_size, pixel_offset, format));
    pixels += info.palette.size();
  }
  if (pixel_offset) {
    // An offset equal to the input size passes here; the pixel readers then report the missing
    // data. The lower bound keeps the pixels from overlapping the header or the masks.
    if (*pixel_offset < after_header || *pixel_offset > bytes.size()) {
      return fail(decoding_error(format, "invalid pixel data offset"));
    }
    pixels = static_cast<size_t>(*pixel_offset);
  }
  info.pixel_offset = pixels;
  return info;
}

}  // namespace imgbind::codec::dib
