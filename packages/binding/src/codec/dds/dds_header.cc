/*
 * Turns the start of a DDS file into a DdsHeader that says how the pixels are stored and where
 * they begin. read_dds_header checks length, magic and header size, which makes the fixed-offset
 * reads below valid, and then lets pixel_format choose a path from the flags. A four-character
 * code leads to a block format or to the extended header, while RGB and luminance flags lead to
 * channel masks. Each path builds a fresh header, and the image size and the default data offset
 * are filled in last.
 */
#include "codec/dds/dds_header.h"

#include <string>
#include <string_view>

#include "codec/byte_io.h"

namespace imgbind::codec::dds {

namespace {

constexpr size_t kMagicSize = 4;
constexpr uint32_t kHeaderSize = 124;
constexpr size_t kDx10HeaderSize = 20;
// Counted from the start of the file, so the pixel format begins at byte 4 + 72 = 76.
constexpr size_t kPixelFormatOffset = kMagicSize + 72;

// Pixel format flags.
constexpr uint32_t kAlphaPixels = 0x1;
constexpr uint32_t kAlphaOnly = 0x2;
constexpr uint32_t kFourCc = 0x4;
constexpr uint32_t kPaletteIndexed8 = 0x20;
constexpr uint32_t kRgb = 0x40;
constexpr uint32_t kYuv = 0x200;
constexpr uint32_t kLuminance = 0x20000;

// Takes a literal of exactly four characters plus its terminator. The first character lands in the
// lowest byte, so the result compares directly with load_u32le: "DXT1" gives 0x31545844.
constexpr uint32_t fourcc(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24);
}

ImageError dds_error(std::string_view reason) { return decoding_error(SourceFormat::Dds, reason); }

ImageError unsupported(std::string_view feature) {
  return unsupported_feature_error(SourceFormat::Dds, feature);
}

// A four-character code as text when it is printable, as a number otherwise.
std::string fourcc_name(uint32_t code) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((code >> (8 * i)) & 0xFF);
    // One unprintable byte discards the text gathered so far. Code 36 starts with a printable '$',
    // but its second byte is 0, so the result is "36".
    if (c < 0x20 || c > 0x7E) return std::to_string(code);
    text += c;
  }
  return text;
}

// The bit count and masks keep their defaults, and data_offset stays 0 for the callers to set.
DdsHeader block_format(Encoding encoding) {
  DdsHeader header;
  header.encoding = encoding;
  header.layout = ColorType::Rgba8;
  return header;
}

CodecResult<DdsHeader> masked_format(const std::array<uint32_t, 4>& masks, unsigned bit_count,
                                     ColorType layout) {
  if (bit_count != 8 && bit_count != 16 && bit_count != 24 && bit_count != 32) {
    return fail(dds_error("invalid bit count"));
  }
  auto pixel_masks = make_pixel_masks(masks, bit_count);
  // Alpha is left out of the zero test, so a format with nothing but an alpha mask is refused. A
  // luminance format passes with its single mask in slot 0.
  if (!pixel_masks || (masks[0] | masks[1] | masks[2]) == 0) {
    return fail(dds_error("invalid bit masks"));
  }
  DdsHeader header;
  header.layout = layout;
  header.bit_count = bit_count;
  header.masks = *pixel_masks;
  return header;
}

// Formats of the extended header: the block formats and 8-bit RGBA in either byte order.
CodecResult<DdsHeader> dxgi_format(uint32_t format) {
  switch (format) {
    case 71:  // BC1_UNORM
    case 72:  // BC1_UNORM_SRGB
      return block_format(Encoding::Bc1);
    case 74:  // BC2_UNORM
    case 75:  // BC2_UNORM_SRGB
      return block_format(Encoding::Bc2);
    case 77:  // BC3_UNORM
    case 78:  // BC3_UNORM_SRGB
      return block_format(Encoding::Bc3);
    case 97:  // BC7_TYPELESS
    case 98:  // BC7_UNORM
    case 99:  // BC7_UNORM_SRGB
      return block_format(Encoding::Bc7);
    case 28:  // R8G8B8A8_UNORM
    case 29:  // R8G8B8A8_UNORM_SRGB
      // Masks apply to the pixel as a little-endian word: red in the first byte is 0xFF here, and
      // the BGRA formats below swap the red and blue masks.
      return masked_format({0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 32, ColorType::Rgba8);
    case 87:  // B8G8R8A8_UNORM
    case 91:  // B8G8R8A8_UNORM_SRGB
      return masked_format({0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 32, ColorType::Rgba8);
    default:
      return fail(unsupported("DXGI format " + std::to_string(format)));
  }
}

CodecResult<DdsHeader> fourcc_format(std::span<const uint8_t> bytes, uint32_t code) {
  if (code == fourcc("DXT1")) return block_format(Encoding::Bc1);
  if (code == fourcc("DXT3")) return block_format(Encoding::Bc2);
  if (code == fourcc("DXT5")) return block_format(Encoding::Bc3);
  if (code == fourcc("DX10")) {
    // The extended header starts at 4 + 124 = 128. The caller has vouched only for the bytes
    // before that, so these 20 need a check of their own.
    const size_t at = kMagicSize + kHeaderSize;
    if (!fits(bytes, at, kDx10HeaderSize)) return fail(dds_error("truncated header"));
    IMGBIND_ASSIGN_OR_RETURN(DdsHeader header, dxgi_format(load_u32le(bytes.data() + at)));
    // A nonzero offset, here 148, keeps read_dds_header from applying its default.
    header.data_offset = at + kDx10HeaderSize;
    return header;
  }
  return fail(unsupported("compression " + fourcc_name(code)));
}

// Needs the caller's check of the first 128 bytes; the last field read here ends at byte 76 + 32 =
// 108.
CodecResult<DdsHeader> pixel_format(std::span<const uint8_t> bytes) {
  const uint8_t* pf = bytes.data() + kPixelFormatOffset;
  const uint32_t flags = load_u32le(pf + 4);
  const unsigned bit_count = load_u32le(pf + 12);
  const uint32_t r = load_u32le(pf + 16);
  const uint32_t g = load_u32le(pf + 20);
  const uint32_t b = load_u32le(pf + 24);
  // Without the flag the stored alpha mask is ignored, and the 0 then selects a layout without
  // alpha. A flagged mask that is 0 has the same effect.
  const uint32_t a = (flags & kAlphaPixels) ? load_u32le(pf + 28) : 0;
  // Tested before the other flags, so when several are set the code decides and the masks go
  // unused.
  if (flags & kFourCc) return fourcc_format(bytes, load_u32le(pf + 8));
  if (flags & kRgb) {
    return masked_format({r, g, b, a}, bit_count, a ? ColorType::Rgba8 : ColorType::Rgb8);
  }
  if (flags & kLuminance) {
    // The grey mask takes the red slot.
    return masked_format({r, 0, 0, a}, bit_count, a ? ColorType::La8 : ColorType::L8);
  }
  if (flags & kPaletteIndexed8) return fail(unsupported("palette"));
  if (flags & kYuv) return fail(unsupported("YUV"));
  if (flags & kAlphaOnly) return fail(unsupported("alpha only"));
  return fail(dds_error("unknown pixel format"));
}

}  // namespace

CodecResult<DdsHeader> read_dds_header(std::span<const uint8_t> bytes) {
  if (!fits(bytes, 0, kMagicSize + kHeaderSize)) return fail(dds_error("truncated header"));
  if (load_u32le(bytes.data()) != fourcc("DDS ")) return fail(dds_error("invalid magic"));
  if (load_u32le(bytes.data() + kMagicSize) != kHeaderSize) {
    return fail(dds_error("invalid header size"));
  }
  IMGBIND_ASSIGN_OR_RETURN(DdsHeader header, pixel_format(bytes));
  // Stored only now because pixel_format returns a whole new header, which would overwrite a size
  // set earlier. Height comes before width in the file.
  header.height = load_u32le(bytes.data() + kMagicSize + 8);
  header.width = load_u32le(bytes.data() + kMagicSize + 12);
  if (header.width == 0 || header.height == 0) return fail(dds_error("invalid image size"));
  if (header.data_offset == 0) header.data_offset = kMagicSize + kHeaderSize;
  return header;
}

}  // namespace imgbind::codec::dds
