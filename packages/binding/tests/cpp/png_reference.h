#pragma once

// libpng as the reference for the PNG tests (test-only): it decodes files into the same
// layouts as the decoder (palette and colour keys expanded, sub-byte gray scaled, 16-bit in
// host order), reads back what the PNG writer makes without any transformation, and writes
// test images with chosen filters and interlacing.

#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "common/image.h"

namespace imgbind::testing {

struct ReferenceImage {
  ColorType layout = ColorType::L8;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bytes;
  std::vector<png_bytep> rows;
};

namespace detail {

struct MemoryReader {
  const uint8_t* at;
  size_t left;
};

inline void read_bytes(png_structp png, png_bytep out, size_t n) {
  auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (n > r->left) png_error(png, "unexpected end of data");
  std::memcpy(out, r->at, n);
  r->at += n;
  r->left -= n;
}

inline void write_bytes(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

inline void flush(png_structp) {}
inline void quiet(png_structp, png_const_charp) {}
inline void bail_out(png_structp png, png_const_charp) { png_longjmp(png, 1); }

inline std::optional<ColorType> layout_of(int channels, int depth) {
  static constexpr ColorType k8[] = {ColorType::L8, ColorType::La8, ColorType::Rgb8,
                                     ColorType::Rgba8};
  static constexpr ColorType k16[] = {ColorType::L16, ColorType::La16, ColorType::Rgb16,
                                      ColorType::Rgba16};
  if (channels < 1 || channels > 4 || (depth != 8 && depth != 16)) return std::nullopt;
  return depth == 8 ? k8[channels - 1] : k16[channels - 1];
}

// Only trivially destructible locals here: libpng leaves by longjmp.
inline bool read_image(png_structp png, png_infop info, ReferenceImage* out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_read_info(png, info);
  png_set_expand(png);
  if (png_get_bit_depth(png, info) == 16 && std::endian::native == std::endian::little) {
    png_set_swap(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const auto layout = layout_of(png_get_channels(png, info), png_get_bit_depth(png, info));
  if (!layout) return false;
  out->layout = *layout;
  out->width = png_get_image_width(png, info);
  out->height = png_get_image_height(png, info);
  const size_t stride = png_get_rowbytes(png, info);
  out->bytes.resize(stride * out->height);
  out->rows.resize(out->height);
  for (uint32_t y = 0; y < out->height; ++y) out->rows[y] = out->bytes.data() + y * stride;
  png_read_image(png, out->rows.data());
  return true;
}

}  // namespace detail

// Runs `read(png, info)` on a libpng reader of `file`; false when libpng could not start or
// `read` fails. `read` sets its own jump point: libpng leaves by longjmp. `left` gets the
// bytes of `file` that were not read.
template <class Read>
bool with_libpng_reader(std::span<const uint8_t> file, Read read, size_t* left = nullptr) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, detail::bail_out, detail::quiet);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  detail::MemoryReader reader{file.data(), file.size()};
  bool ok = false;
  if (info) {
    png_set_read_fn(png, &reader, detail::read_bytes);
    ok = read(png, info);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (left) *left = reader.left;
  return ok;
}

// The pixels libpng reads from `file`, or nothing when it fails before it has them all.
inline std::optional<ReferenceImage> libpng_decode(std::span<const uint8_t> file) {
  ReferenceImage image;
  if (!with_libpng_reader(file, [&](png_structp png, png_infop info) {
        return detail::read_image(png, info, &image);
      })) {
    return std::nullopt;
  }
  return image;
}

// What libpng reads back, without any transformation: 16-bit rows stay big-endian.
struct PngRead {
  bool ok = false;
  uint32_t width = 0;
  uint32_t height = 0;
  int bit_depth = 0;
  int color_type = -1;
  std::vector<uint8_t> rows;
  std::vector<uint8_t> palette;
  std::vector<uint8_t> alpha;
};

namespace detail {

inline bool read_as_stored(png_structp png, png_infop info, PngRead* out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  out->width = png_get_image_width(png, info);
  out->height = png_get_image_height(png, info);
  out->bit_depth = png_get_bit_depth(png, info);
  out->color_type = png_get_color_type(png, info);
  png_colorp plte = nullptr;
  int entries = 0;
  if (png_get_PLTE(png, info, &plte, &entries) != 0) {
    for (int i = 0; i < entries; ++i) {
      out->palette.insert(out->palette.end(), {plte[i].red, plte[i].green, plte[i].blue});
    }
  }
  png_bytep trans = nullptr;
  int count = 0;
  if (png_get_tRNS(png, info, &trans, &count, nullptr) != 0) {
    out->alpha.assign(trans, trans + count);
  }
  const size_t stride = png_get_rowbytes(png, info);
  out->rows.resize(stride * out->height);
  for (uint32_t y = 0; y < out->height; ++y) {
    png_read_row(png, out->rows.data() + y * stride, nullptr);
  }
  png_read_end(png, nullptr);
  return true;
}

}  // namespace detail

// The file as stored; `ok` only when libpng read all of it and nothing more follows.
inline PngRead read_png(const std::vector<uint8_t>& bytes) {
  PngRead out;
  size_t left = 0;
  out.ok =
      with_libpng_reader(
          bytes,
          [&](png_structp png, png_infop info) { return detail::read_as_stored(png, info, &out); },
          &left) &&
      left == 0;
  return out;
}

// What to write: rows in the file's own sample format (packed, 16-bit big-endian).
struct ImageToWrite {
  uint32_t width = 0;
  uint32_t height = 0;
  int bit_depth = 8;
  int color_type = PNG_COLOR_TYPE_GRAY;
  bool interlaced = false;
  int filters = PNG_ALL_FILTERS;
  std::vector<png_color> palette;
  std::vector<uint8_t> palette_alpha;  // tRNS of an indexed image
  std::optional<png_color_16> key;     // tRNS of a gray or RGB image
  std::vector<uint8_t> rows;           // height rows, each exactly one row long
};

namespace detail {

inline bool write_image(png_structp png, png_infop info, const ImageToWrite& s,
                        std::vector<png_bytep>* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, s.width, s.height, s.bit_depth, s.color_type,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
  if (!s.palette_alpha.empty()) {
    png_set_tRNS(png, info, s.palette_alpha.data(), int(s.palette_alpha.size()), nullptr);
  }
  if (s.key) png_set_tRNS(png, info, nullptr, 0, &*s.key);
  png_set_filter(png, 0, s.filters);
  // Small IDAT chunks, so the image data is split over many of them.
  png_set_compression_buffer_size(png, 16);
  png_write_info(png, info);
  png_write_image(png, rows->data());
  png_write_end(png, info);
  return true;
}

}  // namespace detail

inline std::optional<std::vector<uint8_t>> libpng_encode(const ImageToWrite& image) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, detail::bail_out, detail::quiet);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<uint8_t> out;
  std::vector<png_bytep> rows(image.height);
  const size_t stride = image.height ? image.rows.size() / image.height : 0;
  for (uint32_t y = 0; y < image.height; ++y) {
    rows[y] = const_cast<uint8_t*>(image.rows.data()) + y * stride;
  }
  bool ok = false;
  if (info) {
    png_set_write_fn(png, &out, detail::write_bytes, detail::flush);
    ok = detail::write_image(png, info, image, &rows);
  }
  png_destroy_write_struct(&png, &info);
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace imgbind::testing
