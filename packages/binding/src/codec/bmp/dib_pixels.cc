/*
 * Decodes the pixel array that a DibInfo describes into 8-bit RGB or RGBA rows, stored top row
 * first. read_dib_pixels picks one of two paths: run-length data goes through RleDecoder, which
 * interprets one command at a time, and the rest goes through read_uncompressed, which picks a row
 * reader by bit count. Both write through Canvas, which holds a bare pointer into the image's
 * samples, so the image must already have the size given in DibInfo. Alpha is settled last, once
 * all pixels are known.
 */
#include <array>
#include <cstring>

#include "codec/bmp/dib.h"
#include "codec/byte_io.h"
#include "common/checked_math.h"

namespace imgbind::codec::dib {

namespace {

using Status = VoidResult<ImageError>;

struct Palette {
  std::array<std::array<uint8_t, 3>, 256> rgb{};
  uint32_t count = 0;
};

// Reorders the stored blue, green, red entries to RGB. The 256 slots suffice because
// read_palette() allows at most 2^bit_count entries for depths up to 8; `count` remembers how many
// are real, so that larger indices can be refused.
Palette make_palette(const DibInfo& info) {
  Palette palette;
  palette.count = static_cast<uint32_t>(info.palette.size() / info.palette_entry_size);
  for (uint32_t i = 0; i < palette.count; ++i) {
    const uint8_t* bgr = info.palette.data() + i * info.palette_entry_size;
    palette.rgb[i] = {bgr[2], bgr[1], bgr[0]};
  }
  return palette;
}

// Where decoded pixels go: rows of `channels` bytes per pixel, alpha 255 unless given.
struct Canvas {
  uint8_t* data;
  uint32_t width;
  uint32_t height;
  unsigned channels;

  // Row 0 is the top of the image. The 64-bit product keeps large images from wrapping the offset.
  uint8_t* row(uint32_t y) { return data + uint64_t{y} * width * channels; }

  static void put(uint8_t* dst, unsigned channels, const std::array<uint8_t, 3>& rgb,
                  uint8_t alpha = 255) {
    dst[0] = rgb[0];
    dst[1] = rgb[1];
    dst[2] = rgb[2];
    if (channels == 4) dst[3] = alpha;
  }
};

// Unpacks indices starting at the high bits of each byte. At 4 bits, pixel 3 starts at bit 12:
// byte 1, shift 8 - 4 - 4 = 0, so the low nibble. Depths of 1, 2, 4 and 8 divide a byte evenly, so
// an index never spans two. Returns false for an index beyond the stored palette.
bool read_indexed_row(const uint8_t* src, const DibInfo& info, const Palette& palette, uint8_t* dst,
                      unsigned channels) {
  const unsigned bits = info.bit_count;
  const unsigned index_mask = (1u << bits) - 1;
  for (uint32_t x = 0; x < info.width; ++x, dst += channels) {
    const uint64_t bit = uint64_t{x} * bits;
    const unsigned index = (src[bit >> 3] >> (8 - bits - (bit & 7))) & index_mask;
    if (index >= palette.count) return false;
    Canvas::put(dst, channels, palette.rgb[index]);
  }
  return true;
}

void read_bgr_row(const uint8_t* src, uint32_t width, uint8_t* dst, unsigned channels) {
  for (uint32_t x = 0; x < width; ++x, src += 3, dst += channels) {
    Canvas::put(dst, channels, {src[2], src[1], src[0]});
  }
}

// `Bytes` is the size of a pixel word, 2 or 4. With 5-bit masks the word 0x7C00 gives red 31,
// scaled to 255, and 0 for green and blue.
template <unsigned Bytes>
void read_masked_row(const uint8_t* src, const DibInfo& info, uint8_t* dst, unsigned channels) {
  const PixelMasks& m = info.masks;
  for (uint32_t x = 0; x < info.width; ++x, src += Bytes, dst += channels) {
    const uint32_t word = Bytes == 2 ? load_u16le(src) : load_u32le(src);
    const uint8_t alpha = info.alpha ? m[3].extract(word) : 255;
    Canvas::put(dst, channels, {m[0].extract(word), m[1].extract(word), m[2].extract(word)}, alpha);
  }
}

Status read_uncompressed(std::span<const uint8_t> bytes, const DibInfo& info, Canvas canvas,
                         SourceFormat format) {
  const uint64_t stride = dib_stride(info.width, info.bit_count);
  // The whole array is checked here once, with an overflow-checked product, so the row loop can
  // use plain pointers.
  const auto size = checked_mul(stride, info.height);
  if (!size || !fits(bytes, info.pixel_offset, *size)) {
    return fail(decoding_error(format, "unexpected end of data"));
  }
  const Palette palette = info.bit_count <= 8 ? make_palette(info) : Palette{};
  for (uint32_t r = 0; r < info.height; ++r) {
    const uint8_t* src = bytes.data() + info.pixel_offset + r * stride;
    // Files normally store the bottom row first: with a height of 3, stored row 0 lands in image
    // row 2.
    uint8_t* dst = canvas.row(info.top_down ? r : info.height - 1 - r);
    switch (info.bit_count) {
      case 16:
        read_masked_row<2>(src, info, dst, canvas.channels);
        break;
      case 24:
        read_bgr_row(src, info.width, dst, canvas.channels);
        break;
      case 32:
        read_masked_row<4>(src, info, dst, canvas.channels);
        break;
      default:
        if (!read_indexed_row(src, info, palette, dst, canvas.channels)) {
          return fail(decoding_error(format, "palette index out of range"));
        }
    }
  }
  return Unit{};
}

// Run-length decoding state: the position moves over the bottom-up rows; pixels past the
// right edge are dropped, rows past the top end the bitmap.
class RleDecoder {
 public:
  RleDecoder(std::span<const uint8_t> bytes, const DibInfo& info, Canvas canvas)
      : bytes_(bytes),
        pos_(info.pixel_offset),
        four_bit_(info.compression == Compression::Rle4),
        palette_(make_palette(info)),
        canvas_(canvas) {}

  Status run(SourceFormat format);

 private:
  // More continues with the next command and Done ends the bitmap normally; the other two become
  // errors in run().
  enum class Step { More, Done, Truncated, BadIndex };

  Step step();
  Step absolute_run(unsigned count);
  bool put(unsigned index);

  std::span<const uint8_t> bytes_;
  size_t pos_;
  bool four_bit_;
  Palette palette_;
  Canvas canvas_;
  // The write position, counted from the left and from the bottom. 64 bits wide, so that long runs
  // and repeated moves cannot wrap it back into the image.
  uint64_t x_ = 0;
  uint64_t y_ = 0;
};

// Writes one pixel and advances. Needs y_ below the height, which step() ensures by returning Done
// as soon as a move leaves the top row. The index is checked even for pixels dropped beyond the
// right edge.
bool RleDecoder::put(unsigned index) {
  if (index >= palette_.count) return false;
  if (x_ < canvas_.width) {
    uint8_t* dst = canvas_.row(static_cast<uint32_t>(canvas_.height - 1 - y_));
    Canvas::put(dst + x_ * canvas_.channels, canvas_.channels, palette_.rgb[index]);
  }
  ++x_;
  return true;
}

// Copies `count` literal indices that follow the command, packed two to a byte in 4-bit mode.
RleDecoder::Step RleDecoder::absolute_run(unsigned count) {
  const size_t length = four_bit_ ? (count + 1) / 2 : count;
  if (!fits(bytes_, pos_, length)) return Step::Truncated;
  const uint8_t* src = bytes_.data() + pos_;
  for (unsigned i = 0; i < count; ++i) {
    const unsigned index = four_bit_ ? (src[i / 2] >> ((i & 1) ? 0 : 4)) & 0xF : src[i];
    if (!put(index)) return Step::BadIndex;
  }
  // Literal runs are padded to an even length: 5 indices of 4 bits take 3 bytes, and 4 are
  // skipped. If the padding byte is absent at the end of the input, pos_ passes the end and the
  // next fits() reports truncation.
  pos_ += (length + 1) & ~size_t{1};
  return Step::More;
}

// Executes one command of two bytes. A non-zero first byte is a repeat count; 0 makes the second
// byte an escape code or, from 3 up, the length of a literal run. Each command consumes input, so
// run() always comes to an end.
RleDecoder::Step RleDecoder::step() {
  if (!fits(bytes_, pos_, 2)) return Step::Truncated;
  const uint8_t count = bytes_[pos_];
  const uint8_t value = bytes_[pos_ + 1];
  pos_ += 2;
  if (count > 0) {
    for (unsigned i = 0; i < count; ++i) {
      // In 4-bit mode the value holds two indices that alternate, high nibble first: 0x12 repeated
      // 3 times gives 1, 2, 1.
      const unsigned index = four_bit_ ? (value >> ((i & 1) ? 0 : 4)) & 0xF : value;
      if (!put(index)) return Step::BadIndex;
    }
    return Step::More;
  }
  switch (value) {
    case 0:  // end of line
      x_ = 0;
      ++y_;
      break;
    case 1:  // end of bitmap
      return Step::Done;
    case 2:  // move right and up
      if (!fits(bytes_, pos_, 2)) return Step::Truncated;
      // Both distances are unsigned bytes, so the position never moves left or down here, and x_
      // is kept when the row changes.
      x_ += bytes_[pos_];
      y_ += bytes_[pos_ + 1];
      pos_ += 2;
      break;
    default:
      return absolute_run(value);
  }
  return y_ >= canvas_.height ? Step::Done : Step::More;
}

Status RleDecoder::run(SourceFormat format) {
  // Moves, short lines and an early end leave pixels that no command writes; clearing first gives
  // them a defined value.
  std::memset(canvas_.data, 0, uint64_t{canvas_.width} * canvas_.height * canvas_.channels);
  for (;;) {
    switch (step()) {
      case Step::More:
        break;
      case Step::Done:
        return Unit{};
      case Step::Truncated:
        return fail(decoding_error(format, "unexpected end of data"));
      case Step::BadIndex:
        return fail(decoding_error(format, "palette index out of range"));
    }
  }
}

// False, after making the image opaque, when every alpha sample is 0.
bool keep_alpha(std::span<uint8_t> rgba) {
  for (size_t i = 3; i < rgba.size(); i += 4) {
    if (rgba[i] != 0) return true;
  }
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return false;
}

}  // namespace

CodecResult<bool> read_dib_pixels(std::span<const uint8_t> bytes, const DibInfo& info,
                                  DecodedImage& image, SourceFormat format) {
  auto& samples = std::get<SampleVec<uint8_t>>(image.samples);
  const Canvas canvas{samples.data(), info.width, info.height, channel_count(image.layout)};
  if (info.compression == Compression::Rle4 || info.compression == Compression::Rle8) {
    IMGBIND_RETURN_IF_ERROR(RleDecoder(bytes, info, canvas).run(format));
    // Palette entries carry no alpha, so there is nothing to check for run-length data.
    return false;
  }
  IMGBIND_RETURN_IF_ERROR(read_uncompressed(bytes, info, canvas, format));
  // Without an alpha mask the row readers have already written 255 to any fourth channel.
  if (!info.alpha || canvas.channels != 4) return false;
  return keep_alpha({samples.data(), samples.size()});
}

}  // namespace imgbind::codec::dib
