/*
 * Decodes an icon file to a single image. The directory is scanned for one entry, and only that
 * entry's offset and size are checked against the file, so a bad range in another entry does no
 * harm. Its bytes then go either to the PNG decoder or to the DIB reader, which may need the AND
 * mask to supply alpha. Both paths draw on the caller's `limits`, and the final dimensions come
 * from the payload, not from the directory.
 */
#include <array>
#include <cstring>

#include "codec/bmp/dib.h"
#include "codec/byte_io.h"
#include "codec/decoders.h"
#include "common/checked_math.h"

namespace imgbind::codec {

namespace {

constexpr size_t kDirHeaderSize = 6;
constexpr size_t kDirEntrySize = 16;
constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

ImageError ico_error(std::string_view reason) { return decoding_error(SourceFormat::Ico, reason); }

struct IconEntry {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t bit_count = 0;
  uint32_t size = 0;
  uint32_t offset = 0;
};

IconEntry read_entry(const uint8_t* p) {
  IconEntry entry;
  // One byte cannot hold 256, so a stored 0 stands for it: bytes 0 and 48 give 256 × 48.
  entry.width = p[0] == 0 ? 256 : p[0];
  entry.height = p[1] == 0 ? 256 : p[1];
  entry.bit_count = load_u16le(p + 6);
  entry.size = load_u32le(p + 8);
  entry.offset = load_u32le(p + 12);
  return entry;
}

// The largest entry, the deepest among equally large ones, the first among equals.
CodecResult<IconEntry> best_entry(std::span<const uint8_t> bytes) {
  // The size test must come first, because the loads read the header without checking bounds
  // themselves.
  if (!fits(bytes, 0, kDirHeaderSize) || load_u16le(bytes.data()) != 0) {
    return fail(ico_error("invalid directory"));
  }
  const uint16_t type = load_u16le(bytes.data() + 2);
  if (type == 2) return fail(unsupported_feature_error(SourceFormat::Ico, "cursor"));
  const uint16_t count = load_u16le(bytes.data() + 4);
  if (type != 1 || count == 0) return fail(ico_error("invalid directory"));
  // The whole table is checked once, so the loop below can read entries unchecked. Three entries
  // need 6 + 3 × 16 = 54 bytes.
  if (!fits(bytes, kDirHeaderSize, uint64_t{count} * kDirEntrySize)) {
    return fail(ico_error("truncated directory"));
  }
  IconEntry best = read_entry(bytes.data() + kDirHeaderSize);
  for (uint16_t i = 1; i < count; ++i) {
    const IconEntry entry = read_entry(bytes.data() + kDirHeaderSize + i * kDirEntrySize);
    const uint64_t area = uint64_t{entry.width} * entry.height;
    const uint64_t best_area = uint64_t{best.width} * best.height;
    // Strict comparisons keep the earlier entry on a full tie. After 32 × 32 at 8 bits, a 32 × 32
    // entry at 32 bits wins, and a second such entry changes nothing.
    if (area > best_area || (area == best_area && entry.bit_count > best.bit_count)) best = entry;
  }
  return best;
}

bool is_png(std::span<const uint8_t> data) {
  return data.size() >= kPngSignature.size() &&
         std::memcmp(data.data(), kPngSignature.data(), kPngSignature.size()) == 0;
}

// A set bit of the 1-bit AND mask makes its pixel transparent.
VoidResult<ImageError> apply_and_mask(std::span<const uint8_t> entry, const dib::DibInfo& info,
                                      DecodedImage& image) {
  // The mask starts right after the colour rows. Sizes derive from header fields, so overflow is
  // caught here and reported like missing data.
  const auto pixels_size = checked_mul(dib::dib_stride(info.width, info.bit_count), info.height);
  const auto offset = pixels_size ? checked_add(info.pixel_offset, *pixels_size) : std::nullopt;
  const uint64_t stride = dib::dib_stride(info.width, 1);
  const auto mask_size = checked_mul(stride, info.height);
  if (!offset || !mask_size || !fits(entry, *offset, *mask_size)) {
    return fail(ico_error("unexpected end of data"));
  }
  // Needs 8-bit samples, or std::get throws; decode_dib_entry allocates Rgba8.
  uint8_t* out = std::get<SampleVec<uint8_t>>(image.samples).data();
  for (uint32_t r = 0; r < info.height; ++r) {
    const uint8_t* bits = entry.data() + *offset + r * stride;
    // Rows run bottom-up unless the header says otherwise: with height 4, stored row 0 lands in
    // image row 3.
    const uint32_t y = info.top_down ? r : info.height - 1 - r;
    uint8_t* alpha = out + uint64_t{y} * info.width * 4 + 3;
    // Mask bits run from the most significant down: x = 10 reads bit 5 of byte 1.
    for (uint32_t x = 0; x < info.width; ++x, alpha += 4) {
      *alpha = ((bits[x >> 3] >> (7 - (x & 7))) & 1) ? 0 : 255;
    }
  }
  return Unit{};
}

CodecResult<DecodedImage> decode_dib_entry(std::span<const uint8_t> entry, Limits& limits) {
  IMGBIND_ASSIGN_OR_RETURN(
      const dib::DibInfo info,
      dib::read_dib_header(entry, 0, std::nullopt, dib::Container::Icon, SourceFormat::Ico));
  IMGBIND_ASSIGN_OR_RETURN(DecodedImage image,
                           allocate_image(ColorType::Rgba8, info.width, info.height, limits));
  IMGBIND_ASSIGN_OR_RETURN(const bool alpha,
                           dib::read_dib_pixels(entry, info, image, SourceFormat::Ico));
  // The mask is read only in this case, so an entry whose pixels supplied alpha may lack one.
  if (!alpha) IMGBIND_RETURN_IF_ERROR(apply_and_mask(entry, info, image));
  return image;
}

}  // namespace

CodecResult<DecodedImage> decode_ico(std::span<const uint8_t> bytes, Limits& limits) {
  IMGBIND_ASSIGN_OR_RETURN(const IconEntry best, best_entry(bytes));
  // Must precede subspan, whose behaviour is undefined for a range outside the file.
  if (!fits(bytes, best.offset, best.size)) return fail(ico_error("truncated image data"));
  const std::span<const uint8_t> entry = bytes.subspan(best.offset, best.size);
  if (is_png(entry)) return decode_png(entry, limits);
  return decode_dib_entry(entry, limits);
}

}  // namespace imgbind::codec
