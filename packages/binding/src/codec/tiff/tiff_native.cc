/*
 * Decodes TIFF samples at their stored depth, without libtiff's colour conversion. native_layout
 * decides from the tags whether a decoded layout fits; read_native then allocates the image, has a
 * Reader fill it by strips or tiles, and finishes with passes over the whole image that invert
 * white-is-zero gray and divide out premultiplied alpha. Strips already arranged like the image
 * decode straight into it. Other strips and tiles pass through one reused buffer, from which
 * scatter_block copies the wanted channels.
 */
#include "codec/tiff/tiff_native.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "common/checked_math.h"

namespace imgbind::codec::tiff {

namespace {

// Three colour channels with alpha at 16 bits give Rgba16, for example. A nullopt makes
// native_layout decline, and decode_tiff then takes the RGBA path.
std::optional<ColorType> layout_for(unsigned colour_channels, bool alpha, uint16_t bits,
                                    uint16_t format) {
  // Untyped samples are treated as unsigned integers; signed ones match no layout.
  const bool integer = format == SAMPLEFORMAT_UINT || format == SAMPLEFORMAT_VOID;
  if (integer && bits == 8) {
    if (colour_channels == 1) return alpha ? ColorType::La8 : ColorType::L8;
    return alpha ? ColorType::Rgba8 : ColorType::Rgb8;
  }
  if (integer && bits == 16) {
    if (colour_channels == 1) return alpha ? ColorType::La16 : ColorType::L16;
    return alpha ? ColorType::Rgba16 : ColorType::Rgb16;
  }
  // Float samples are accepted for RGB only, so float gray ends in nullopt.
  if (format == SAMPLEFORMAT_IEEEFP && bits == 32 && colour_channels == 3) {
    return alpha ? ColorType::Rgba32F : ColorType::Rgb32F;
  }
  return std::nullopt;
}

// One decoded strip or tile, and where its samples go in the image.
struct Block {
  const uint8_t* data;
  size_t row_bytes;        // stride of the block's rows
  unsigned spp;            // samples per pixel in the block: all of them, or 1 for a plane
  unsigned first_channel;  // image channel of the block's first sample
  unsigned channels;       // image channels taken from each block pixel
  // Position and extent in image pixels. Callers clip cols and rows to the image, so the padding
  // of an edge tile is not copied.
  uint32_t x, y, cols, rows;
};

// Source and destination advance by different steps: spp samples in the block, the image's channel
// count in the image. For plane 1 of an Rgb8 image, spp is 1 and first_channel is 1, so source
// bytes 0, 1, 2 of the top row land at offsets 1, 4, 7.
template <class T>
void scatter(const Block& block, DecodedImage& image) {
  auto& samples = std::get<SampleVec<T>>(image.samples);
  const unsigned image_channels = channel_count(image.layout);
  for (uint32_t r = 0; r < block.rows; ++r) {
    const uint8_t* src = block.data + r * block.row_bytes;
    // Widening to size_t first keeps the pixel index from being computed in 32 bits.
    T* dst = samples.data() + (size_t{block.y + r} * image.width + block.x) * image_channels +
             block.first_channel;
    for (uint32_t c = 0; c < block.cols; ++c) {
      // The source is a plain byte buffer; memcpy reads 16-bit and float samples from it without
      // needing their alignment.
      std::memcpy(dst + size_t{c} * image_channels, src + size_t{c} * block.spp * sizeof(T),
                  block.channels * sizeof(T));
    }
  }
}

// T has to match the vector type held in image.samples, or std::get throws. The default case
// serves the 32-bit float layouts, the only wider ones layout_for returns.
void scatter_block(const Block& block, DecodedImage& image) {
  switch (bytes_per_sample(image.layout)) {
    case 1:
      return scatter<uint8_t>(block, image);
    case 2:
      return scatter<uint16_t>(block, image);
    default:
      return scatter<float>(block, image);
  }
}

// Decode buffer for one strip or tile; it counts against the allowance.
CodecResult<SampleVec<uint8_t>> block_buffer(uint64_t bytes, Limits& limits) {
  // The reservation comes before the allocation, so a size declared by the file is checked against
  // the allowance before memory is requested.
  if (bytes == 0 || !limits.reserve(bytes)) return fail(memory_limit_error());
  try {
    return SampleVec<uint8_t>(bytes);
  } catch (const std::bad_alloc&) {
    return fail(memory_limit_error());
  }
}

// Fills the image from the current directory. It holds references only, so the objects read_native
// passes in must outlive it, and the image must already have its final size.
struct Reader {
  TIFF* tif;
  const NativeLayout& native;
  TiffSource& source;
  DecodedImage& image;
  Limits& limits;

  unsigned channels() const { return channel_count(image.layout); }
  uint64_t sample_bytes() const { return bytes_per_sample(image.layout); }
  // Planes beyond the layout's channels (extra samples we do not keep) are not read.
  unsigned planes() const { return native.planar ? channels() : 1; }
  // An interleaved block carries every stored sample, including extras the image drops, so its
  // stride must count them.
  unsigned block_spp() const { return native.planar ? 1 : native.samples_per_pixel; }

  // Sets what strips and tiles share and leaves position and extent at zero for the caller. With
  // five interleaved samples and an Rgba8 image, spp is 5 and channels is 4, so the fifth sample
  // is stepped over.
  Block block_for(const uint8_t* data, uint64_t row_bytes, unsigned plane) const {
    Block block{};
    block.data = data;
    block.row_bytes = row_bytes;
    block.spp = block_spp();
    block.first_channel = native.planar ? plane : 0;
    block.channels = native.planar ? 1 : channels();
    return block;
  }

  // Interleaved strips holding exactly the image's channels decode in place.
  CodecResult<Unit> read_strips_in_place(uint32_t rows_per_strip) {
    uint8_t* pixels = image_bytes(image).data();
    const uint64_t row_bytes = uint64_t{image.width} * channels() * sample_bytes();
    for (uint32_t y = 0; y < image.height; y += rows_per_strip) {
      // The last strip may be shorter: 100 rows at 32 per strip are read as 32, 32, 32 and 4.
      const uint64_t want = std::min(rows_per_strip, image.height - y) * row_bytes;
      const tmsize_t got = TIFFReadEncodedStrip(
          tif, TIFFComputeStrip(tif, y, 0), pixels + y * row_bytes, static_cast<tmsize_t>(want));
      // A short read counts as failure too, so no rows are left without data.
      if (got < 0 || static_cast<uint64_t>(got) != want) {
        return fail(tiff_error(source, "cannot read a strip"));
      }
    }
    return Unit{};
  }

  // Handles separate planes and interleaved strips with surplus samples. The buffer is sized for a
  // full strip and overwritten by each read, so a strip must be scattered before the next one is
  // read.
  CodecResult<Unit> read_strips(uint32_t rows_per_strip) {
    const uint64_t row_bytes = uint64_t{image.width} * block_spp() * sample_bytes();
    // A 32-bit width, a 16-bit sample count and at most 4 bytes per sample keep row_bytes below
    // 2^50; only the multiplication by the row count can overflow.
    const auto strip_bytes = checked_mul(row_bytes, rows_per_strip);
    if (!strip_bytes) return fail(memory_limit_error());
    IMGBIND_ASSIGN_OR_RETURN(SampleVec<uint8_t> buffer, block_buffer(*strip_bytes, limits));
    for (unsigned plane = 0; plane < planes(); ++plane) {
      for (uint32_t y = 0; y < image.height; y += rows_per_strip) {
        Block block = block_for(buffer.data(), row_bytes, plane);
        block.y = y;
        block.cols = image.width;
        block.rows = std::min(rows_per_strip, image.height - y);
        // With separate planes, strip numbers run through one whole plane before the next, hence
        // the plane argument.
        const tmsize_t got =
            TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y, static_cast<uint16_t>(plane)),
                                 buffer.data(), static_cast<tmsize_t>(block.rows * row_bytes));
        if (got < 0 || static_cast<uint64_t>(got) != block.rows * row_bytes) {
          return fail(tiff_error(source, "cannot read a strip"));
        }
        scatter_block(block, image);
      }
    }
    return Unit{};
  }

  // Tiles are stored at full size even where they overhang the right or bottom edge. Each read
  // therefore expects the complete tile_bytes, and only the copy is clipped.
  CodecResult<Unit> read_tiles() {
    uint32_t tile_w = 0, tile_h = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tile_w);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tile_h);
    if (tile_w == 0 || tile_h == 0) return fail(tiff_error(source, "invalid tile size"));
    const auto row_bytes = checked_mul(tile_w, block_spp(), sample_bytes());
    const auto tile_bytes = row_bytes ? checked_mul(*row_bytes, tile_h) : std::nullopt;
    if (!tile_bytes) return fail(memory_limit_error());
    IMGBIND_ASSIGN_OR_RETURN(SampleVec<uint8_t> buffer, block_buffer(*tile_bytes, limits));
    for (unsigned plane = 0; plane < planes(); ++plane) {
      // Stepping by the clamped size makes y stop exactly at the height, where adding a full tile
      // could wrap past 32 bits. The same holds for x.
      for (uint32_t y = 0; y < image.height; y = y + std::min(tile_h, image.height - y)) {
        for (uint32_t x = 0; x < image.width; x = x + std::min(tile_w, image.width - x)) {
          const uint32_t tile = TIFFComputeTile(tif, x, y, 0, static_cast<uint16_t>(plane));
          const tmsize_t got =
              TIFFReadEncodedTile(tif, tile, buffer.data(), static_cast<tmsize_t>(*tile_bytes));
          if (got < 0 || static_cast<uint64_t>(got) != *tile_bytes) {
            return fail(tiff_error(source, "cannot read a tile"));
          }
          Block block = block_for(buffer.data(), *row_bytes, plane);
          block.x = x;
          block.y = y;
          // For a width of 100 and 64-pixel tiles, the second tile starts at x 64 and supplies 36
          // columns; its row stride remains that of the full tile.
          block.cols = std::min(tile_w, image.width - x);
          block.rows = std::min(tile_h, image.height - y);
          scatter_block(block, image);
        }
      }
    }
    return Unit{};
  }

  CodecResult<Unit> read() {
    if (TIFFIsTiled(tif)) return read_tiles();
    uint32_t rows_per_strip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    // The tag's default is a huge value meaning a single strip, which becomes the image height
    // here. The lower bound keeps the row loops advancing, and the clamp itself needs a height of
    // at least 1, which decode_tiff ensures.
    rows_per_strip = std::clamp<uint32_t>(rows_per_strip, 1, image.height);
    if (!native.planar && native.samples_per_pixel == channels()) {
      return read_strips_in_place(rows_per_strip);
    }
    return read_strips(rows_per_strip);
  }
};

// Stepping by the channel count touches the gray sample and leaves alpha alone. An 8-bit 200
// becomes 55; the cast drops the high bits that integer promotion adds.
template <class T>
void invert_gray(DecodedImage& image) {
  auto& samples = std::get<SampleVec<T>>(image.samples);
  const unsigned step = channel_count(image.layout);
  for (size_t i = 0; i < samples.size(); i += step) samples[i] = static_cast<T>(~samples[i]);
}

// Half of alpha is added to round to nearest: 8-bit colour 64 with alpha 128 gives (64 * 255 + 64)
// / 128 = 128. A colour larger than its alpha would exceed the range, so it is capped instead of
// wrapping in the cast. Zero alpha yields zero; the float branch does the same for negative or NaN
// alpha and applies no cap.
template <class T>
T unpremultiply(T colour, T alpha) {
  if constexpr (std::is_floating_point_v<T>) {
    return alpha > 0 ? colour / alpha : T{0};
  } else {
    if (alpha == 0) return 0;
    const uint64_t max = std::numeric_limits<T>::max();
    const uint64_t straight = (uint64_t{colour} * max + alpha / 2) / alpha;
    return static_cast<T>(std::min(straight, max));
  }
}

// Relies on alpha being the last channel, so it must run only on layouts that have one;
// native_layout sets associated_alpha under that condition.
template <class T>
void unpremultiply_image(DecodedImage& image) {
  auto& samples = std::get<SampleVec<T>>(image.samples);
  const unsigned step = channel_count(image.layout);
  for (size_t i = 0; i + step <= samples.size(); i += step) {
    const T alpha = samples[i + step - 1];
    for (unsigned c = 0; c + 1 < step; ++c) samples[i + c] = unpremultiply(samples[i + c], alpha);
  }
}

template <class T>
void finish_samples(const NativeLayout& native, DecodedImage& image) {
  // The bitwise inversion does not compile for float, and float layouts are RGB only, so
  // min_is_white cannot be set for them.
  if constexpr (!std::is_floating_point_v<T>) {
    if (native.min_is_white) invert_gray<T>(image);
  }
  if (native.associated_alpha) unpremultiply_image<T>(image);
}

}  // namespace

std::optional<NativeLayout> native_layout(TIFF* tif) {
  uint16_t photometric = 0, compression = 0, bits = 0, format = 0, spp = 0, planar = 0;
  // Photometric is the one tag required to be present; the others are read with libtiff's
  // defaults.
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return std::nullopt;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  // Old-style JPEG rewrites the colour handling on the fly; only the RGBA reader copes.
  if (compression == COMPRESSION_OJPEG) return std::nullopt;

  const bool gray = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  if (!gray && photometric != PHOTOMETRIC_RGB) return std::nullopt;
  const unsigned colour_channels = gray ? 1 : 3;
  if (spp < colour_channels) return std::nullopt;
  // The first extra sample is taken as alpha, whatever its declared kind; others are dropped.
  const bool alpha = spp > colour_channels;
  const auto layout = layout_for(colour_channels, alpha, bits, format);
  if (!layout) return std::nullopt;

  uint16_t extra_count = 0;
  uint16_t* extra_kinds = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_kinds);
  NativeLayout native{};
  native.layout = *layout;
  native.samples_per_pixel = spp;
  // With a single sample per pixel both arrangements store the same bytes, so it counts as
  // interleaved and can decode in place.
  native.planar = planar == PLANARCONFIG_SEPARATE && spp > 1;
  native.min_is_white = photometric == PHOTOMETRIC_MINISWHITE;
  // Alpha is inferred from the sample count alone, so the list of extra kinds may be empty and is
  // checked before use. Any other kind leaves the colours as stored.
  native.associated_alpha = alpha && extra_count > 0 && extra_kinds != nullptr &&
                            extra_kinds[0] == EXTRASAMPLE_ASSOCALPHA;
  return native;
}

CodecResult<DecodedImage> read_native(TIFF* tif, const NativeLayout& native, uint32_t width,
                                      uint32_t height, TiffSource& source, Limits& limits) {
  IMGBIND_ASSIGN_OR_RETURN(DecodedImage image,
                           allocate_image(native.layout, width, height, limits));
  Reader reader{tif, native, source, image, limits};
  IMGBIND_RETURN_IF_ERROR(reader.read());
  // Finishing waits until the whole image is read: with separate planes, alpha arrives after the
  // colours it has to be divided out of.
  switch (bytes_per_sample(image.layout)) {
    case 1:
      finish_samples<uint8_t>(native, image);
      break;
    case 2:
      finish_samples<uint16_t>(native, image);
      break;
    default:
      finish_samples<float>(native, image);
      break;
  }
  return image;
}

}  // namespace imgbind::codec::tiff
