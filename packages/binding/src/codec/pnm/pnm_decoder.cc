/*
 * Decodes netpbm images into 8-bit or 16-bit samples. The header is parsed first and decides the
 * layout of the image to allocate, then the raster is read straight into that image by one of four
 * readers: bitmap or samples, each as plain text or binary. Samples are checked against the
 * header's maximum and stretched to the full range of the output type.
 */
#include <cstring>
#include <type_traits>
#include <variant>

#include "codec/decoders.h"
#include "codec/pnm/pnm_header.h"
#include "common/checked_math.h"

namespace imgbind::codec {

namespace {

using pnm::PnmHeader;
using pnm::TextCursor;

ImageError pnm_error(std::string_view reason) { return decoding_error(SourceFormat::Pnm, reason); }

// Stretches samples of 0..maxval over the full range of the output type, rounding.
struct SampleScale {
  uint32_t maxval;
  uint32_t full;

  uint32_t operator()(uint32_t v) const {
    if (maxval == full) return v;
    // Adding half the divisor rounds to nearest: 12 of 31 gives (3060 + 15) / 31 = 99, where
    // truncation would give 98. The division relies on read_pnm_header refusing a maximum of 0.
    return static_cast<uint32_t>((uint64_t{v} * full + maxval / 2) / maxval);
  }
};

using Status = VoidResult<ImageError>;

Status read_binary_bitmap(std::span<const uint8_t> raster, const PnmHeader& header, uint8_t* out) {
  // Each row starts on a fresh byte, so 10 pixels occupy 2 bytes and the last 6 bits are padding.
  const uint64_t stride = (uint64_t{header.width} + 7) / 8;
  const auto needed = checked_mul(stride, header.height);
  if (!needed || raster.size() < *needed) return fail(pnm_error("unexpected end of data"));
  for (uint32_t y = 0; y < header.height; ++y) {
    const uint8_t* row = raster.data() + y * stride;
    for (uint32_t x = 0; x < header.width; ++x) {
      // The leftmost pixel is the highest bit: x = 3 shifts by 4. A set bit means black, the
      // reverse of a grey sample.
      const bool black = (row[x >> 3] >> (7 - (x & 7))) & 1;
      *out++ = black ? 0 : 255;
    }
  }
  return Unit{};
}

Status read_plain_bitmap(TextCursor& cursor, uint64_t count, uint8_t* out) {
  for (uint64_t i = 0; i < count; ++i) {
    // Digits are taken one at a time because plain bitmaps may run them together, as in "0110",
    // which number() would read as one value.
    cursor.skip_space_and_comments();
    const auto c = cursor.peek();
    if (!c) return fail(pnm_error("unexpected end of data"));
    if (*c != '0' && *c != '1') return fail(pnm_error("invalid bitmap digit"));
    cursor.advance();
    out[i] = *c == '1' ? 0 : 255;
  }
  return Unit{};
}

template <class T>
Status read_binary_samples(std::span<const uint8_t> raster, uint32_t maxval, uint64_t count,
                           T* out) {
  // Netpbm stores samples in two bytes, high byte first, once the maximum exceeds 255.
  const unsigned width = maxval > 255 ? 2 : 1;
  const auto needed = checked_mul(count, width);
  if (!needed || raster.size() < *needed) return fail(pnm_error("unexpected end of data"));
  const SampleScale scale{maxval, sizeof(T) == 1 ? 255u : 65535u};
  const uint8_t* in = raster.data();
  // No byte can exceed 255 and the scale is the identity, so the row data is copied whole. This
  // counts on T being one byte wide, which layout_for ensures for such a maximum.
  if (width == 1 && maxval == 255) {
    std::memcpy(out, in, count);
    return Unit{};
  }
  for (uint64_t i = 0; i < count; ++i) {
    const uint32_t v = width == 1 ? in[i] : (uint32_t{in[2 * i]} << 8) | in[2 * i + 1];
    // Checked before scaling, as a larger value could overflow T.
    if (v > maxval) return fail(pnm_error("sample value exceeds the maximum"));
    out[i] = static_cast<T>(scale(v));
  }
  return Unit{};
}

template <class T>
Status read_plain_samples(TextCursor& cursor, uint32_t maxval, uint64_t count, T* out) {
  const SampleScale scale{maxval, sizeof(T) == 1 ? 255u : 65535u};
  for (uint64_t i = 0; i < count; ++i) {
    cursor.skip_space_and_comments();
    // Separates input that ends too soon from a malformed token, since number() fails alike on
    // both.
    if (!cursor.peek()) return fail(pnm_error("unexpected end of data"));
    const auto v = cursor.number();
    if (!v) return fail(pnm_error("invalid sample"));
    if (*v > maxval) return fail(pnm_error("sample value exceeds the maximum"));
    out[i] = static_cast<T>(scale(*v));
  }
  return Unit{};
}

template <class T>
Status read_samples(std::span<const uint8_t> bytes, const PnmHeader& header, T* out,
                    uint64_t count) {
  const std::span<const uint8_t> raster = bytes.subspan(header.data_offset);
  TextCursor cursor(bytes, header.data_offset);
  if constexpr (sizeof(T) == 1) {
    if (header.bitmap) {
      return header.plain ? read_plain_bitmap(cursor, count, out)
                          : read_binary_bitmap(raster, header, out);
    }
  }
  return header.plain ? read_plain_samples(cursor, header.maxval, count, out)
                      : read_binary_samples(raster, header.maxval, count, out);
}

}  // namespace

CodecResult<DecodedImage> decode_pnm(std::span<const uint8_t> bytes, Limits& limits) {
  IMGBIND_ASSIGN_OR_RETURN(const PnmHeader header, pnm::read_pnm_header(bytes));
  IMGBIND_ASSIGN_OR_RETURN(DecodedImage image,
                           allocate_image(header.layout, header.width, header.height, limits));
  Status status = std::visit(
      [&](auto& samples) -> Status {
        using T = typename std::decay_t<decltype(samples)>::value_type;
        // The visitor must compile for every sample type in the variant, float included, though
        // the header's layouts are all integer ones.
        if constexpr (std::is_same_v<T, float>) {
          return fail(pnm_error("unexpected sample type"));
        } else {
          return read_samples(bytes, header, samples.data(), samples.size());
        }
      },
      image.samples);
  if (!status) return status.take_failure();
  return image;
}

}  // namespace imgbind::codec
